#!/usr/bin/env bash
# The cursor's shape on terminals that can set it (terminfo's Ss and Se): the line editor shows
# an underline in overwrite mode and a block in insert mode, and the end of the run gives the
# terminal its own style back. A terminal without Ss gets no style sequence at all. The bytes are
# the ones the program sends to a tmux pane.
set -u
build=$(cd "${QUORVENT_BUILD:-$(dirname "$0")/../../build}" && pwd)
source=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
socket="quorvent-cursor-$$"
# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
trap 'stop_tmux; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$source/samples/touch-dates.sh"
# The style sequences in the order sent, the last one apart: U underline, B block, and what the
# end sent last, "R" when it was the terminal's own style (Se).
styles() {  # styles FILE SE
  local sent
  sent=$(LC_ALL=C grep -aoF -e $'\e[3 q' -e $'\e[1 q' -e "$2" "$1")
  sed -e '$d' -e 's/.*\[3 q/U/' -e 's/.*\[1 q/B/' <<<"$sent" | tr -d '\n'
  [ "$(tail -n 1 <<<"$sent")" = "$2" ] && echo R
}

for terminal in xterm-256color tmux-256color vte-256color screen-256color; do
  dir=$work/$terminal
  mkdir -p "$dir"
  reset=$(infocmp -x -1 "$terminal" | sed -n 's/^\tSe=\\E\(.*\),$/\1/p')
  tmux_ new-session -d -s run -x 80 -y 25 \
    "cd '$dir' && TERM=$terminal QUORVENT_DRIVE_A='$source/samples/diskette' \
     QUORVENT_LPT1='$dir/lpt1' '$build/quorvent'; echo \$? >'$dir/status'; sleep 60"
  tmux_ pipe-pane -O -t run "cat >>'$dir/bytes'"
  screen_shows() { tmux_ capture-pane -p -t run | grep -qF -- "$1"; }
  poll 20 screen_shows "or ESC key to end program:" || fail "$terminal: no menu"
  tmux_ send-keys -t run 1
  poll 20 screen_shows "README   TXT" || fail "$terminal: no listing"
  tmux_ send-keys -t run 3
  poll 20 screen_shows "NAME OF THIS DISK = ?" || fail "$terminal: no name question"
  tmux_ send-keys -t run IC
  sleep 0.3
  tmux_ send-keys -t run IC
  sleep 0.3
  tmux_ send-keys -t run C-c
  poll 20 screen_shows "Hit any key to return to system" || fail "$terminal: no end of the run"
  sleep 0.5  # keys pressed as the report appears are dropped
  tmux_ send-keys -t run x
  poll 20 test -s "$dir/status" || fail "$terminal: the program did not end"
  tmux_ kill-session -t run
  if [ -n "$reset" ]; then
    got=$(styles "$dir/bytes" $'\e'"$reset")
    # The prompt's underline, the insert mode's block, the underline again, the terminal's own.
    [[ $got =~ ^U+BU+R$ ]] || fail "$terminal: cursor styles sent: '$got', not underline, block, underline, reset"
  else
    ! LC_ALL=C grep -aq $'\e\\[[0-9] q' "$dir/bytes" || fail "$terminal: a style sequence sent to a terminal without Ss"
  fi
done

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
