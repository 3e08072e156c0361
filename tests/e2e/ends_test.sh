#!/usr/bin/env bash
# Every way a run can end, at the two phases where it has children: a label job handed to a
# print command (|COMMAND), and the interpreter waiting at "Abort, Retry, Fail?". Each run is
# typed into an interactive bash with job control in a tmux pane, so that a stop and `fg` go
# through a real shell. After every end, within 2 s, no process of the run is left in the pane's
# session (ps), and no print command has taken a truncated job: a command files its job only
# once it has read the end of its input, and every job filed is whole.
#
#   end \ phase        job                              question
#   SIGKILL            nothing left, no truncated job   no interpreter left
#   SIGTERM            143, nothing left                143, nothing left
#   SIGTSTP, fg        the job goes on and is whole     the interpreter goes on, takes no key
#                                                       of fg; keypad mode back at the menu
#   fatal report       1 (the command fails), nothing left
# and SIGKILL and SIGTERM while a job is still being made: no print command is ever started.
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
source_dir=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
program="$build/quorvent"
interpreter="$build/quorvent-command"
diskette=$source_dir/samples/diskette
work=$(mktemp -d)
socket="quorvent-ends-$$"

# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
# shellcheck source=tests/e2e/tmux_checks.sh
source "$(dirname "$0")/tmux_checks.sh"
running() { kill -0 "$1" 2>/dev/null; }

# The interpreter notes its pid, then is quorvent-command.
cat >"$work/interpreter" <<EOF
#!/bin/sh
echo \$\$ >"$work/interpreter-pid-\$RUN"
exec '$interpreter' "\$@"
EOF
# The print command: notes its pid, takes its time, and files the job only after the end of its
# input. EXIT makes it a command that fails after reading everything.
cat >"$work/print" <<EOF
#!/bin/sh
echo \$\$ >"$work/command-pid-\$RUN"
# LEAVE: a part of the command that would run on (the lp of filter | lp).
[ -n "\${LEAVE:-}" ] && sleep 60 &
sleep 1
cat >"$work/part-\$RUN-\$\$" && mv "$work/part-\$RUN-\$\$" "$work/job-\$RUN-\$\$"
exit \${EXIT:-0}
EOF
chmod +x "$work/interpreter" "$work/print"

# The job bash runs: a shell that notes its group, runs the program and notes its status.
cat >"$work/run.sh" <<'RUN'
echo $$ >"../group-$RUN"
"$PROGRAM"
echo $? >"../status-$RUN"
RUN

start() {  # start NAME [ENVIRONMENT...]: the program in an interactive bash, at the menu
  local name=$1
  shift
  mkdir -p "$work/cwd-$name"
  tmux_ new-session -d -s "$name" -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
  tmux_ send-keys -t "$name" "cd '$work/cwd-$name' && env LANG=C.UTF-8 RUN=$name \
PROGRAM='$program' COMSPEC='$work/interpreter' QUORVENT_LPT1='|$work/print' $* sh ../run.sh" Enter
  wait_until "the menu of $name" shows "$name" "or ESC key to end program:"
  pgrep -P "$(cat "$work/group-$name")" >"$work/pid-$name"
}

at_question() {  # key 1 with drive A: not set, up to "Abort, Retry, Fail?"
  tmux_ send-keys -t "$1" 1
  wait_until "the question in $1" shows "$1" "Abort, Retry, Fail?"
  wait_until "the interpreter of $1" exists "$work/interpreter-pid-$1"
}

in_job() {  # key 1 lists the diskette, key 3 prints one label: up to the command's run
  local name=$1
  tmux_ send-keys -t "$name" 1
  wait_until "the listing in $name" shows "$name" "README   TXT"
  tmux_ send-keys -t "$name" 3
  local question answer
  for question in "NAME OF THIS DISK = ?:ENDS" "FIRST LINE FOR COMMENTS =:FIRST" \
    "SECOND LINE FOR COMMENTS =:SECOND" "NUMBER OF LABELS YOU WANT PRINTED = ?:1"; do
    answer=${question##*:}
    wait_until "'${question%:*}' in $name" shows "$name" "${question%:*}"
    tmux_ send-keys -t "$name" -l "$answer"
    wait_until "the answer $answer in $name" shows "$name" "${question%:*} $answer"
    tmux_ send-keys -t "$name" Enter
  done
  wait_until "the print command of $name" exists "$work/command-pid-$name"
}

# Processes in the pane's session other than its bash, for up to 2 s; none is a pass. A zombie
# is no process left running: it only waits for the system to collect it.
nothing_left() {
  local name=$1 session left
  session=$(tmux_ display -p -t "$name" '#{pane_pid}')
  for _ in $(seq 40); do
    left=$(ps -o pid=,stat=,args= -s "$session" | awk -v shell="$session" '$1 != shell && $2 !~ /^Z/')
    [ -z "$left" ] && return 0
    sleep 0.05
  done
  fail "$name: left running: $left"
}

status_is() {
  wait_until "the status of $1" exists "$work/status-$1" || return
  [ "$(cat "$work/status-$1")" = "$2" ] || fail "$1: status $(cat "$work/status-$1"), not $2"
}

# Every job a command filed is a whole one: as long as the one a run without any signal filed.
whole_jobs() {
  local name=$1 job
  for job in "$work"/job-"$name"-*; do
    [ -e "$job" ] || continue
    [ "$(stat -c %s "$job")" = "$label_job_size" ] ||
      fail "$name: a job of $(stat -c %s "$job") bytes was filed, not $label_job_size"
  done
  ls "$work"/part-"$name"-* >/dev/null 2>&1 && rm -f "$work"/part-"$name"-*
  return 0
}

stopped() { case $(ps -o stat= -p "$1") in T*) return 0 ;; esac; return 1; }

# SIGTSTP to the program from outside; once it has stopped, the shell running it is stopped too
# so that bash takes the job as stopped; then fg.
stop_and_fg() {
  kill -TSTP "$(cat "$work/pid-$1")"
  wait_until "the stop of $1" stopped "$(cat "$work/pid-$1")"
  kill -TSTP "$(cat "$work/group-$1")"
  wait_until "the shell after the stop of $1" shows "$1" "Stopped"
  tmux_ send-keys -t "$1" fg Enter
}

# SIGTSTP and fg during the job: the command is stopped with the program and the job goes on.
start job-stop QUORVENT_DRIVE_A="'$diskette'"
in_job job-stop
stop_and_fg job-stop
wait_until "the menu after the job of job-stop" shows job-stop "or ESC key to end program:"
[ "$(flag job-stop keypad_cursor_flag)" = 1 ] || fail "job-stop: keypad mode off after fg"
tmux_ send-keys -t job-stop Escape
status_is job-stop 0
label_job_size=$(stat -c %s "$(ls -t "$work"/job-job-stop-* | tail -1)")
[ "$label_job_size" -gt 1000 ] || fail "job-stop: the label job is only $label_job_size bytes"
nothing_left job-stop

# SIGKILL and SIGTERM while the command runs with the job.
for end in KILL TERM; do
  name=job-${end,,}
  start "$name" QUORVENT_DRIVE_A="'$diskette'" LEAVE=1
  in_job "$name"
  kill -"$end" "$(cat "$work/pid-$name")"
  [ "$end" = TERM ] && status_is "$name" 143
  nothing_left "$name"
  whole_jobs "$name"
done

# SIGKILL and SIGTERM while a job is still being made (half a label handed over, the job open):
# no command ever sees any of it, and nothing is left.
for end in KILL TERM; do
  mkfifo "$work/hold-$end"
  RUN=open-$end "$build/half_print_job" "|$work/print" hold <"$work/hold-$end" \
    >"$work/open-$end.txt" 2>&1 &
  holder=$!
  exec 3>"$work/hold-$end"
  wait_until "the open job of $end" grep -q open "$work/open-$end.txt"
  kill -"$end" "$holder"
  wait "$holder" 2>/dev/null
  status=$?
  exec 3>&-
  [ "$end" = KILL ] || [ "$status" = 143 ] || fail "open job, $end: status $status, not 143"
  [ -e "$work/command-pid-open-$end" ] && fail "open job, $end: a print command was started"
  ls "$work"/job-open-"$end"-* >/dev/null 2>&1 && fail "open job, $end: a job was filed"
done

# A fatal report: the command fails after reading all of the job.
start job-fatal EXIT=3 QUORVENT_DRIVE_A="'$diskette'"
in_job job-fatal
wait_until "the fatal report in job-fatal" shows job-fatal "Hit any key to return to system"
shows job-fatal "Device unavailable" || fail "job-fatal: no Device unavailable"
wait_until "the last key wait in job-fatal" in_key_wait "$(cat "$work/pid-job-fatal")"
tmux_ send-keys -t job-fatal x
status_is job-fatal 1
nothing_left job-fatal

# SIGKILL and SIGTERM at the question: the interpreter ends with the program.
for end in KILL TERM; do
  name=question-${end,,}
  start "$name"
  at_question "$name"
  kill -"$end" "$(cat "$work/pid-$name")"
  [ "$end" = TERM ] && status_is "$name" 143
  nothing_left "$name"
done

# SIGTSTP and fg at the question: the interpreter stops with the program, the f of fg reaches
# the shell, and the question still waits for its key.
start question-stop
at_question question-stop
stop_and_fg question-stop
sleep 0.5
running "$(cat "$work/interpreter-pid-question-stop")" ||
  fail "question-stop: the interpreter took a key of fg"
case $(ps -o stat= -p "$(cat "$work/interpreter-pid-question-stop")") in
  T*) fail "question-stop: the interpreter is still stopped after fg" ;;
esac
wait_until "the question again in question-stop" shows question-stop "Abort, Retry, Fail?"
tmux_ send-keys -t question-stop f
wait_until "the menu after the question" shows question-stop "or ESC key to end program:"
[ "$(flag question-stop keypad_cursor_flag)" = 1 ] || fail "question-stop: keypad mode off"
tmux_ send-keys -t question-stop Escape
status_is question-stop 0
nothing_left question-stop

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
