#!/usr/bin/env bash
# The program on a real terminal, a tmux pane: the menu as a user sees it (frame glyphs, white on
# blue, 43 or 25 rows), an ignored key, ESC, a resize to a terminal too small and back, SIGTERM,
# standard output redirected, a monochrome terminal of 50 rows, a terminal that cannot show the
# screen, and
# the terminal given back as it was found each time (modes, cursor, the shell's screen).
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
program="$build/quorvent"
work=$(mktemp -d)
socket="quorvent-e2e-$$"

tmux_conf="$work/tmux.conf"
# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
# shellcheck source=tests/e2e/tmux_checks.sh
source "$(dirname "$0")/tmux_checks.sh"

# One row (1-based) with its colours, as escape codes.
coloured_row() { tmux_ capture-pane -p -e -t "$1" -S $(($2 - 1)) -E $(($2 - 1)); }

# Each pane runs the program between two `stty -a`, saves its pid and exit status, then keeps
# the pane open for inspection.
cat >"$work/tmux.conf" <<'CONF'
set -g default-terminal tmux-256color
set -g remain-on-exit off
CONF
cat >"$work/run.sh" <<'RUN'
#!/bin/sh
name=$1
stty -a >"$WORK/stty-before-$name"
echo "shell screen of $name"
sh -c 'echo $$ >"$0"; eval "exec $1"' "$WORK/pid-$name" "$2"
echo $? >"$WORK/status-$name"
stty -a >"$WORK/stty-after-$name"
exec sleep 600
RUN

start() {  # start NAME ROWS COMMAND-LINE
  printf '%s\n' "$3" >"$work/command-$1"
  tmux_ new-session -d -s "$1" -x 80 -y "$2" \
    "env LANG=C.UTF-8 WORK='$work' QUORVENT_LPT1='$work/lpt1-$1' sh '$work/run.sh' $1 \"\$(cat '$work/command-$1')\""
  wait_until "the menu of $1" shows "$1" "or ESC key to end program:"
}

# ESC at the menu; gives up with a report if the program stops at its end-of-run key wait.
end_with_escape() {
  tmux_ send-keys -t "$1" Escape
  for _ in $(seq 50); do
    exists "$work/status-$1" && return 0
    sleep 0.1
  done
  fail "$1: ESC did not end the program; screen:"
  screen "$1" | sed -n '1,6p'
  tmux_ send-keys -t "$1" x
  wait_until "the end of $1" exists "$work/status-$1"
}

terminal_given_back() {  # terminal_given_back NAME EXPECTED-STATUS
  local name=$1
  wait_until "the shell after $name" exists "$work/stty-after-$name" || return
  [ "$(cat "$work/status-$name")" = "$2" ] || fail "$name: status $(cat "$work/status-$name"), not $2"
  cmp -s "$work/stty-before-$name" "$work/stty-after-$name" ||
    fail "$name: stty -a differs: $(diff "$work/stty-before-$name" "$work/stty-after-$name")"
  [ "$(flag "$name" alternate_on)" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(flag "$name" cursor_flag)" = 1 ] || fail "$name: cursor left hidden"
  [ "$(flag "$name" keypad_cursor_flag)" = 0 ] || fail "$name: cursor keys left in keypad mode"
  shows "$name" "shell screen of $name" || fail "$name: the shell's screen did not come back"
  ! shows "$name" "or ESC key to end program:" || fail "$name: the menu is left on the screen"
}

frame_drawn() {  # frame_drawn NAME: the double frame of the menu panel, white on blue
  local name=$1
  screen "$name" | sed -n 1p | grep -q '╔═*╗' || fail "$name: no top of the frame"
  screen "$name" | sed -n 22p | grep -q '╚═*╝' || fail "$name: no bottom of the frame"
  screen "$name" | sed -n 8p | grep -q '║  \[1\] Read Drive A *║' || fail "$name: no menu item"
  coloured_row "$name" 1 | grep -q $'\e\\[97m\e\\[44m' || fail "$name: the frame is not white on blue"
}

# 50 rows: the program works at 80 x 43.
start tall 50 "$program"
frame_drawn tall
coloured_row tall 43 | grep -q '44m' || fail "tall: row 43 is not part of the blue screen"
coloured_row tall 44 | grep -q '44m' && fail "tall: row 44 is blue, the screen is not 43 rows"
before=$(tmux_ capture-pane -p -e -t tall)
tmux_ send-keys -t tall x Up F5 C-Up 7
for _ in $(seq 10); do  # nothing to wait for: watch that nothing changes
  [ "$(tmux_ capture-pane -p -e -t tall)" = "$before" ] || { fail "tall: an ignored key changed the screen"; break; }
  sleep 0.1
done
end_with_escape tall
terminal_given_back tall 0

# 25 rows: 80 x 25, the last row blue as well.
start short 25 "$program"
frame_drawn short
coloured_row short 25 | grep -q '44m' || fail "short: row 25 is not blue"
# Ctrl-Break from outside is a key that gives 0 at the menu: ignored there, the run goes on.
kill -INT "$(cat "$work/pid-short")"
sleep 0.3
[ -e "$work/status-short" ] && fail "short: SIGINT ended the program at the menu"
shows short "or ESC key to end program:" || fail "short: the menu went away after SIGINT"
end_with_escape short
terminal_given_back short 0

# A smaller terminal shows one line that says so; a resize that makes room redraws.
start resized 25 "$program"
tmux_ resize-window -t resized -x 60 -y 20
wait_until "the note of a small terminal" sh -c "tmux -L '$socket' -f '$tmux_conf' capture-pane -p -t resized | sed -n 10p | grep -qx '      QUORVENT needs 80 x 25; this terminal is 60 x 20'"
tmux_ resize-window -t resized -x 80 -y 25
wait_until "the whole frame again" sh -c "tmux -L '$socket' -f '$tmux_conf' capture-pane -p -t resized | sed -n 1p | grep -q '╔═*╗'"
# SIGTERM gives the terminal back too, with status 128 + 15.
kill -TERM "$(cat "$work/pid-resized")"
terminal_given_back resized 143

# Standard output redirected: the screen is drawn on /dev/tty.
start redirected 25 "$program >'$work/stdout-redirected'"
frame_drawn redirected
end_with_escape redirected
terminal_given_back redirected 0
[ -e "$work/stdout-redirected" ] || fail "redirected: standard output was not redirected"

# A monochrome terminal of 50 rows gives its 50 rows back at ESC and ends in order (it has no
# alternate screen, so the shell's screen is not kept).
start mono 50 "env TERM=vt100 $program"
end_with_escape mono
wait_until "the shell after mono" exists "$work/stty-after-mono"
[ "$(cat "$work/status-mono")" = 0 ] || fail "mono: status $(cat "$work/status-mono"), not 0"
cmp -s "$work/stty-before-mono" "$work/stty-after-mono" || fail "mono: stty -a differs"

# A terminal that cannot place the cursor: a refusal that names TERM, before anything is drawn.
tmux_ new-session -d -s dumb -x 80 -y 25 \
  "env WORK='$work' sh '$work/run.sh' dumb \"env TERM=dumb $program 2>'$work/stderr-dumb'\""
wait_until "the refusal of TERM=dumb" exists "$work/status-dumb"
[ "$(cat "$work/status-dumb")" = 1 ] || fail "dumb: status $(cat "$work/status-dumb"), not 1"
grep -q "TERM=dumb cannot place the cursor" "$work/stderr-dumb" || fail "dumb: $(cat "$work/stderr-dumb")"
cmp -s "$work/stty-before-dumb" "$work/stty-after-dumb" || fail "dumb: the terminal modes changed"

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
