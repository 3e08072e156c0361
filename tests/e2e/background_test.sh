#!/usr/bin/env bash
# The programs in the background of a real terminal, a tmux pane: started by timeout from a
# script (a process group of their own, not in front) with the keys from a pipe, they run without
# the terminal and end by themselves; with the keys on the terminal they wait stopped, and
# timeout's SIGTERM still ends them. In an interactive shell, `quorvent &` waits stopped
# ("Stopped (tty input)") until fg; kill %1 (SIGTERM, SIGHUP or SIGINT) ends it with 128 + N;
# stopped from outside and sent on in the background (bg), it waits stopped again.
# The terminal's modes are the same after each as before.
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
program="$build/quorvent"
command="$build/quorvent-command"
work=$(mktemp -d)
socket="quorvent-background-$$"
# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
# shellcheck source=tests/e2e/tmux_checks.sh
source "$(dirname "$0")/tmux_checks.sh"
# The test's whole run is bounded: every wait below is.
export QUORVENT_DRIVE_A="$work/drive" QUORVENT_LPT1="$work/lpt1"
mkdir "$work/drive"
printf 'x\r\n' >"$work/drive/NOTE.TXT"

status_is() {  # status_is NAME EXPECTED
  wait_until "the status of $1" exists "$work/status-$1" || return
  [ "$(cat "$work/status-$1")" = "$2" ] || fail "$1: status $(cat "$work/status-$1"), not $2"
}
modes_kept() {  # modes_kept NAME: stty -a before and after
  wait_until "the modes after $1" exists "$work/stty-after-$1" || return
  cmp -s "$work/stty-before-$1" "$work/stty-after-$1" ||
    fail "$1: stty -a differs: $(diff "$work/stty-before-$1" "$work/stty-after-$1")"
}

# From a script: timeout runs the program in a process group of its own, in the background of
# the pane's terminal. Keys from a pipe: the program runs (key 1, ESC) and ends with 0; from a
# pipe that never ends, timeout ends it (124). Keys on the terminal: it waits stopped, and
# timeout's SIGTERM (with SIGCONT) ends it all the same.
cat >"$work/script.sh" <<'SCRIPT'
cd "$WORK" || exit
mkfifo keys && exec 3<>keys
stty -a >stty-before-script
start=$(date +%s)
printf '1\033' | timeout 10 "$PROGRAM" >out-piped; echo $? >status-piped
timeout 2 "$PROGRAM" <keys >out-open; echo $? >status-open
timeout 2 "$PROGRAM" >out-tty; echo $? >status-tty
QUORVENT_DRIVE_A= timeout 2 "$COMMAND" '/C DIR A:' >out-ask 2>&1; echo $? >status-ask
echo $(($(date +%s) - start)) >seconds-script
stty -a >stty-after-script
exec sleep 600
SCRIPT
tmux_ new-session -d -s script -x 80 -y 25 \
  "env WORK='$work' PROGRAM='$program' COMMAND='$command' sh '$work/script.sh'"
status_is piped 0
status_is open 124
status_is tty 124
status_is ask 124
modes_kept script
grep -q "NOTE     TXT" "$work/TEMP" 2>/dev/null || fail "piped: key 1 did not list the drive"
[ "$(cat "$work/seconds-script" 2>/dev/null || echo 99)" -le 9 ] ||
  fail "script: the runs took $(cat "$work/seconds-script" 2>/dev/null) s, not about 6"
grep -q "Abort, Retry, Fail?" "$work/out-ask" || fail "ask: no question: $(cat "$work/out-ask")"

# An interactive shell with job control.
tmux_ new-session -d -s shell -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
send() { tmux_ send-keys -t shell "$1" Enter; }
send "cd '$work'"
# job NAME SIGNAL COMMAND: COMMAND & while in the background, then kill -SIGNAL %1 (and
# SIGCONT, which the shell sends itself after SIGTERM and SIGHUP only, as the signal of a stopped
# process waits for it).
job() {
  send "stty -a >stty-before-$1; $3 & sleep 0.5; jobs -l >jobs-$1"
  wait_until "the job table of $1" exists "$work/jobs-$1" || return
  grep -q "Stopped (tty input)" "$work/jobs-$1" || fail "$1: not waiting stopped: $(cat "$work/jobs-$1")"
  # wait gives 128 + SIGTTIN at once while the shell has not yet seen the job end.
  send "kill -$2 %1; kill -CONT %1; while wait %1; s=\$?; [ \$s = 149 ]; do sleep 0.1; done; echo \$s >status-$1; stty -a >stty-after-$1"
}
job term TERM "$program"
status_is term 143
modes_kept term
job hangup HUP "$program"
status_is hangup 129
modes_kept hangup
job interrupt INT "$program"
status_is interrupt 130
modes_kept interrupt
job asked TERM "env QUORVENT_DRIVE_A= $command '/C DIR A:'"
status_is asked 143
modes_kept asked

# fg gives it the terminal: the menu, and ESC ends it in order.
send "clear; stty -a >stty-before-front; $program & sleep 0.5; fg; echo \$? >status-front; stty -a >stty-after-front"
wait_until "the menu after fg" shows shell "or ESC key to end program:"
tmux_ send-keys -t shell Escape
status_is front 0
modes_kept front

# Stopped from outside (SIGTSTP), then bg: stopped again at once, as a reader of the terminal
# is, until fg continues it and it paints the menu again.
send "clear; stty -a >stty-before-resumed; sh -c 'echo \$\$ >pid-resumed; exec \"\$0\"' $program"
wait_until "the menu before the stop" shows shell "or ESC key to end program:"
kill -TSTP "$(cat "$work/pid-resumed")"
wait_until "the stop" shows shell "Stopped"
send "bg; sleep 0.5; jobs -l >jobs-resumed"
wait_until "the job table after bg" exists "$work/jobs-resumed"
grep -q "Stopped (tty input)" "$work/jobs-resumed" ||
  fail "resumed: running in the background after bg: $(cat "$work/jobs-resumed")"
send "clear; fg; echo \$? >status-resumed; stty -a >stty-after-resumed"
wait_until "the menu after fg" shows shell "or ESC key to end program:"
tmux_ send-keys -t shell Escape
status_is resumed 0
modes_kept resumed

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
