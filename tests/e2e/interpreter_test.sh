#!/usr/bin/env bash
# The interpreter on a real terminal, a tmux pane with a plain sh: it runs in a group of its own
# that has the terminal's foreground, and nothing of it outlives the program. SIGTERM, SIGHUP or
# SIGQUIT at "Abort, Retry, Fail?" end it, give the terminal back exactly as found (stty -g) and
# leave the next key to the shell; Ctrl-C there reaches the interpreter alone; keys typed while it
# runs stay queued for the program unedited; a FIFO named TEMP cannot hang key 1; a hang-up at
# "Hit any key" ends with 129; without a terminal, SIGTERM ends the interpreter too.
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
program="$build/quorvent"
diskette=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}/samples/diskette
work=$(mktemp -d)
socket="quorvent-interpreter-$$"

# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
# shellcheck source=tests/e2e/tmux_checks.sh
source "$(dirname "$0")/tmux_checks.sh"
running() { kill -0 "$1" 2>/dev/null; }

# The interpreter: quorvent-command, after noting its pid (and, for the slow one, after the test
# has typed ahead and says go).
cat >"$work/interpreter" <<EOF
#!/bin/sh
echo \$\$ >"$work/interpreter-pid"
if [ -n "\${SLOW:-}" ]; then
  while [ ! -e "$work/go" ]; do sleep 0.05; done
fi
exec '$build/quorvent-command' "\$@"
EOF
chmod +x "$work/interpreter"

# Each pane: a plain sh that notes the terminal, runs the program (its status kept across a
# hang-up), notes the terminal again and reads one line, to see that the next key reaches it.
cat >"$work/run.sh" <<'RUN'
#!/bin/sh
name=$1
cd "$WORK/cwd-$name" || exit 1
stty -g >"$WORK/stty-before-$name"
echo "shell screen of $name"
(trap '' HUP; sh -c 'echo $$ >"$0"; exec "$1"' "$WORK/pid-$name" "$2"; echo $? >"$WORK/status-$name")
stty -g >"$WORK/stty-after-$name"
read -r typed && echo "$typed" >"$WORK/typed-$name"
exec sleep 600
RUN

start() {  # start NAME [ENVIRONMENT...]: the program with drive A: not set
  local name=$1
  shift
  mkdir -p "$work/cwd-$name"
  rm -f "$work/interpreter-pid"
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "env LANG=C.UTF-8 WORK='$work' COMSPEC='$work/interpreter' QUORVENT_LPT1='$work/lpt1-$name' $* sh '$work/run.sh' $name '$program'"
  wait_until "the menu of $name" shows "$name" "or ESC key to end program:"
}

at_question() {  # key 1 with drive A: not set, up to "Abort, Retry, Fail?"
  tmux_ send-keys -t "$1" 1
  wait_until "the question in $1" shows "$1" "Abort, Retry, Fail?"
  wait_until "the interpreter's pid" exists "$work/interpreter-pid"
}

given_back() {  # given_back NAME STATUS: status, no interpreter left, the terminal as found
  local name=$1
  wait_until "the end of $name" exists "$work/stty-after-$name" || return
  [ "$(cat "$work/status-$name")" = "$2" ] || fail "$name: status $(cat "$work/status-$name"), not $2"
  if running "$(cat "$work/interpreter-pid")"; then
    fail "$name: the interpreter still runs: $(ps -o pid,pgid,stat,args -p "$(cat "$work/interpreter-pid")" | tail -1)"
  fi
  cmp -s "$work/stty-before-$name" "$work/stty-after-$name" ||
    fail "$name: stty -g differs: $(cat "$work/stty-before-$name") / $(cat "$work/stty-after-$name")"
  [ "$(flag "$name" alternate_on)" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(flag "$name" keypad_cursor_flag)" = 0 ] || fail "$name: cursor keys left in keypad mode"
  tmux_ send-keys -t "$name" "next line" Enter
  wait_until "the shell reading a line in $name" exists "$work/typed-$name"
  [ "$(cat "$work/typed-$name" 2>/dev/null)" = "next line" ] ||
    fail "$name: the shell read '$(cat "$work/typed-$name" 2>/dev/null)', not 'next line'"
}

# An ending signal at "Abort, Retry, Fail?": the interpreter is ended with the program.
for signal in TERM:143 HUP:129 QUIT:131; do
  name=${signal%:*}
  start "$name"
  at_question "$name"
  running "$(cat "$work/interpreter-pid")" || fail "$name: no interpreter at the question"
  kill -"$name" "$(cat "$work/pid-$name")"
  given_back "$name" "${signal#*:}"
done

# Ctrl-C at the question reaches the interpreter alone: it ends before making TEMP, and the
# program goes on to report that (not ended by the key itself, which would give 130).
start break
at_question break
tmux_ send-keys -t break C-c
wait_until "the interpreter's end" sh -c "! kill -0 $(cat "$work/interpreter-pid") 2>/dev/null"
wait_until "the report in break" shows break "File not found"
[ -e "$work/status-break" ] && fail "break: Ctrl-C for the interpreter ended the program"
wait_until "the last key wait in break" in_key_wait "$(cat "$work/pid-break")"
tmux_ send-keys -t break x
given_back break 1

# Keys typed while the interpreter runs wait for the program as typed: 4 then Backspace clears
# the listing once it is shown (a terminal that edited the line would have erased the 4).
start typeahead SLOW=1 QUORVENT_DRIVE_A="'$diskette'"
tmux_ send-keys -t typeahead 1
wait_until "the slow interpreter" exists "$work/interpreter-pid"
tmux_ send-keys -t typeahead 4 BSpace
screen typeahead >/dev/null  # one more round trip: the keys have reached the terminal
touch "$work/go"
wait_until "the listing" exists "$work/cwd-typeahead/TEMP"
wait_until "key 4 clearing the listing" sh -c "! tmux -L '$socket' -f /dev/null capture-pane -p -t typeahead | grep -q 'README'"
shows typeahead "or ESC key to end program:" || fail "typeahead: the menu is gone"
tmux_ send-keys -t typeahead Escape
given_back typeahead 0

# A FIFO named TEMP: the interpreter refuses it at once and the program does not wait on it.
start fifo QUORVENT_DRIVE_A="'$diskette'"
mkfifo "$work/cwd-fifo/TEMP"
tmux_ send-keys -t fifo 1
poll 1 shows fifo "File creation error" || fail "fifo: no File creation error within a second"
wait_until "the last key wait in fifo" shows fifo "Hit any key to return to system"
# The terminal closes under the last key wait: a hang-up, status 129.
tmux_ kill-session -t fifo
wait_until "the end of fifo" exists "$work/status-fifo"
[ "$(cat "$work/status-fifo" 2>/dev/null)" = 129 ] ||
  fail "fifo: a hang-up at the last key wait gave status $(cat "$work/status-fifo" 2>/dev/null), not 129"

# Without any terminal an ending signal ends the interpreter too.
mkdir -p "$work/cwd-headless"
rm -f "$work/interpreter-pid"
rm -f "$work/go"
# setsid: no controlling terminal, so nothing is drawn on the one running the test.
(cd "$work/cwd-headless" && printf '1' | SLOW=1 COMSPEC="$work/interpreter" \
  QUORVENT_LPT1="$work/lpt1-headless" setsid -w sh -c 'echo $$ >"$1"; exec "$2"' sh \
  "$work/pid-headless" "$program" >/dev/null 2>&1
  echo $? >"$work/status-headless") &
wait_until "the headless interpreter" exists "$work/interpreter-pid"
kill -TERM "$(cat "$work/pid-headless")"
wait_until "the end of the headless run" exists "$work/status-headless"
[ "$(cat "$work/status-headless" 2>/dev/null)" = 143 ] ||
  fail "headless: status $(cat "$work/status-headless" 2>/dev/null), not 143"
running "$(cat "$work/interpreter-pid")" && fail "headless: the interpreter still runs"

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
