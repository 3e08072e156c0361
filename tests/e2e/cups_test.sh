#!/bin/bash
# Printing through a real CUPS scheduler, started here on a private socket in a scratch folder
# (nothing of the machine's own CUPS set-up is read or touched). A label job through cups:QUEUE
# and through "|lp -d QUEUE -o raw" must arrive byte for byte as the spool file has it, as one
# job, while the program still waits at the menu; the reset at ESC is a job of its own. Missing,
# refusing, stopped and paper-out queues end the run with their errors and the scheduler's
# words on standard error. An abandoned cups: job is cancelled; SIGTERM while a print command
# holds the job leaves nothing running.
set -euo pipefail

build=${QUORVENT_BUILD:?QUORVENT_BUILD must name the build directory}
source=${QUORVENT_SOURCE:?QUORVENT_SOURCE must name the source directory}
program=$build/quorvent
interpreter=$build/quorvent-command
diskette=$source/samples/diskette

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  [[ -f ${cups:-}/log/error_log ]] && tail -20 "$cups/log/error_log" >&2
  exit 1
}

cupsd=$(command -v cupsd || true)
[[ -n $cupsd ]] || cupsd=/usr/sbin/cupsd
[[ -x $cupsd ]] || skip "cupsd is not installed (scripts/install-deps --tests installs cups-daemon)"
for tool in lpadmin lp cupsdisable cupsreject lpstat; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] ||
    skip "$tool is not installed (cups-client)"
done
export PATH=$PATH:/usr/sbin
[[ -x /usr/lib/cups/filter/gziptoany ]] || skip "the pass-through filter is missing (cups-core-drivers)"

# Backends and filters run as user lp: the folders on their way must be open to it.
cups=$(mktemp -d)
chmod 755 "$cups"
mkdir -p "$cups"/{spool,cache,state,log,bin/backend,out,home}
chmod 1777 "$cups/out"
scheduler=
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill -KILL "$program_pid" 2>/dev/null
  [[ -n $scheduler ]] && kill "$scheduler" 2>/dev/null && wait "$scheduler" 2>/dev/null
  [[ -n ${KEEP:-} ]] || rm -rf "$cups"
}
trap cleanup EXIT

cat >"$cups/cupsd.conf" <<EOF
Listen $cups/cups.sock
Browsing No
LogLevel warn
MultipleOperationTimeout 5
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
cat >"$cups/cups-files.conf" <<EOF
FileDevice Yes
ServerRoot $cups
ServerBin $cups/bin
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
Printcap $cups/printcap
EOF
# Not root (a developer's machine): the scheduler runs as this user, who administers it.
if (($(id -u) != 0)); then
  printf 'User %s\nGroup %s\nSystemGroup %s\n' "$(id -un)" "$(id -gn)" "$(id -gn)" \
    >>"$cups/cups-files.conf"
fi
# The scheduler's own programs, with one backend of ours beside the real ones: a printer out of
# paper, as a backend reports it.
for path in /usr/lib/cups/*; do
  [[ $(basename "$path") == backend ]] || ln -s "$path" "$cups/bin/"
done
cat >"$cups/bin/backend/nopaper" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct nopaper "Unknown" "Out of paper"'; exit 0; }
echo 'STATE: +media-empty-error' >&2
exit 1
EOF
# A printer that cancels every job it is given; one that stops its queue; one out of paper for
# its first job only, which leaves media-empty-error on its idle queue; one that notes the
# options of each job.
cat >"$cups/bin/backend/cancels" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct cancels "Unknown" "Cancels"'; exit 0; }
exit 5
EOF
cat >"$cups/bin/backend/stops" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct stops "Unknown" "Stops"'; exit 0; }
exit 4
EOF
cat >"$cups/bin/backend/failonce" <<EOF
#!/bin/sh
[ \$# -eq 0 ] && { echo 'direct failonce "Unknown" "Fails once"'; exit 0; }
if [ ! -e "$cups/out/failed" ]; then
  : >"$cups/out/failed"
  echo 'STATE: +media-empty-error' >&2
  exit 1
fi
cat >"$cups/out/failonce.prn"
EOF
cat >"$cups/bin/backend/options" <<EOF
#!/bin/sh
[ \$# -eq 0 ] && { echo 'direct options "Unknown" "Notes options"'; exit 0; }
printf '%s\\n' "\$5" >"$cups/out/options.txt"
cat >/dev/null
EOF
chmod 755 "$cups/bin/backend/"*
# The one-line driver whose filter passes raw bytes through unchanged.
cat >"$cups/raw.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAW.PPD"
*Manufacturer: "QUORVENT"
*Product: "(Raw)"
*ModelName: "Raw pass-through"
*ShortNickName: "Raw pass-through"
*NickName: "Raw pass-through"
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
EOF

"$cupsd" -t -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/check" 2>&1 ||
  skip "cupsd refuses the scratch configuration here: $(cat "$cups/log/check")"
"$cupsd" -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" 2>"$cups/log/stderr" &
scheduler=$!
export CUPS_SERVER=$cups/cups.sock HOME=$cups/home
unset PRINTER LPDEST
# lpstat -r says whether the scheduler answers, but exits 0 either way.
scheduler_up() { [[ $(lpstat -r 2>/dev/null) == "scheduler is running" ]]; }
for ((i = 0; i < 200; ++i)); do
  scheduler_up && break
  kill -0 "$scheduler" 2>/dev/null || skip "cupsd cannot run here: $(cat "$cups/log/stderr")"
  sleep 0.05
done
scheduler_up || fail "the scheduler did not answer"

queue() {
  lpadmin -p "$1" -E -v "$2" -P "$cups/raw.ppd" 2>"$cups/log/lpadmin" ||
    fail "lpadmin cannot make queue $1: $(grep -v deprecated "$cups/log/lpadmin")"
}
queue Q "file://$cups/out/q.prn"
queue S "file://$cups/out/s.prn"
queue R "file://$cups/out/r.prn"
queue P nopaper:/
queue U "file://$cups/out/u.prn"
queue C cancels:/
queue X stops:/
queue F failonce:/
queue O options:/
queue H "file://$cups/out/h.prn"
queue T "file://$cups/out/t.prn"
# F's backend failure aborts the job and leaves the queue idle, its reason standing.
lpadmin -p F -o printer-error-policy=abort-job
# A queue message that would retitle the terminal, write its clipboard and clear it, in C0 and
# in C1 (as UTF-8 and as a raw byte).
cupsdisable -r $'\e]0;OWNED\a\e]52;c;SGFja2Vk\a\e[2J\xc2\x9b2J\x9b2J' H
cupsdisable S
cupsreject R
lpadmin -d Q
# The paper-out queue learns of its printer's condition from a first job.
echo x | lp -d P -o raw >/dev/null
poll_for() {
  local tries
  for ((tries = 0; tries < 200; ++tries)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
paper_out() { lpoptions -p P 2>/dev/null | grep -q 'printer-state-reasons=[^ ]*media-empty'; }
poll_for paper_out || fail "the nopaper backend did not report media-empty"

cd "$cups"
job_keys() { printf '3NAME OF DISK\rFIRST\rSECOND\r2\r'; }
run_program() { # LPT1, then the keys on standard input
  env COMSPEC="$interpreter" QUORVENT_DRIVE_A="$diskette" QUORVENT_LPT1="$1" \
    timeout 60 "$program" >"$cups/out.txt" 2>"$cups/err.txt"
}
# Starts the program in the background with its keys from the FIFO that descriptor 3 writes to,
# so that it waits at the menu for as long as the test likes.
start_program() {
  rm -f "$cups/keys"
  mkfifo "$cups/keys"
  env COMSPEC="$interpreter" QUORVENT_DRIVE_A="$diskette" QUORVENT_LPT1="$1" \
    "$program" <"$cups/keys" >"$cups/out.txt" 2>"$cups/err.txt" &
  program_pid=$!
  exec 3>"$cups/keys"
}
# Ends the keys and waits (at most 10 s) for the program to end; its exit status in `status`.
end_program() {
  exec 3>&-
  poll_for program_ended || fail "the program did not end"
  status=0
  wait "$program_pid" || status=$?
  program_pid=
}
# Ended: gone, or a zombie (the third field of its stat is Z) that the shell has yet to reap.
program_ended() {
  local stat
  stat=$(cat "/proc/$program_pid/stat" 2>/dev/null) || return 0
  [[ $(cut -d' ' -f3 <<<"${stat##*)}") == Z ]]
}

# What the spool file gets: the label job (key 1 lists the diskette into TEMP), then the reset.
status=0
{ printf 1; job_keys; printf '\033'; } | run_program "$cups/spool.prn" || status=$?
((status == 0)) || fail "the spool-file run ended with $status"
reset=$'\033T\022\033E\033@\r\n'
label_job=$(head -c -"${#reset}" "$cups/spool.prn" | od -An -tx1)
reset_job=$(printf %s "$reset" | od -An -tx1)
[[ -n $label_job ]] || fail "the spool file holds no label job"

completed() { lpstat -W completed -o Q 2>/dev/null | wc -l; }
holds_label_job() { [[ -f $cups/out/q.prn && $(od -An -tx1 "$cups/out/q.prn") == "$label_job" ]]; }
holds_reset() { [[ -f $cups/out/q.prn && $(od -An -tx1 "$cups/out/q.prn") == "$reset_job" ]]; }

# The label job reaches the printer while the program waits at the menu, before any key.
for lpt1 in "cups:Q" "|lp -d Q -o raw"; do
  rm -f "$cups/out/q.prn"
  jobs_before=$(completed)
  start_program "$lpt1"
  printf 1 >&3
  job_keys >&3
  poll_for holds_label_job || fail "$lpt1: the label job did not arrive while the menu waits"
  poll_for test "$(completed)" -eq $((jobs_before + 1)) || fail "$lpt1: the label job is not one job"
  ! program_ended || fail "$lpt1: the program ended before ESC"
  printf '\033' >&3
  end_program
  [[ $status == 0 ]] || fail "$lpt1: ended with $status"
  [[ ! -s $cups/err.txt ]] || fail "$lpt1: wrote to standard error: $(cat "$cups/err.txt")"
  poll_for holds_reset || fail "$lpt1: the reset did not arrive as a job of its own"
  poll_for test "$(completed)" -eq $((jobs_before + 2)) || fail "$lpt1: the reset is not one job"
  echo "$lpt1: label job and reset, one job each, byte for byte"
done

# The default destination, Q.
rm -f "$cups/out/q.prn"
{ job_keys; printf '\033'; } | run_program "cups:" || fail "cups: ended with $?"
poll_for holds_reset || fail "cups: the reset did not reach the default destination"
echo "cups: the default destination"

# A default of the user's own, as `lpoptions -d U` writes it, comes before the scheduler's.
mkdir -p "$cups/home/.cups"
echo "Default U" >"$cups/home/.cups/lpoptions"
{ job_keys; printf '\033'; } | run_program "cups:" || fail "cups: with lpoptions ended with $?"
poll_for test -s "$cups/out/u.prn" || fail "cups: the user's lpoptions default was not used"
rm "$cups/home/.cups/lpoptions"
echo "cups: the user's own default destination"

# Label sheets for a laser printer: the preview hands the sheets of the label job to lp; the
# reset at ESC prints nothing, so it makes no job (a spooler would refuse an empty one).
rm -f "$cups/out/q.prn"
jobs_before=$(completed)
sheets="|'$build/quorvent-preview' --template 'Avery 5196' --print-command 'lp -d Q -o raw'"
{ printf 1; job_keys; printf '\033'; } | run_program "$sheets" || fail "label sheets: ended with $?"
holds_pdf() { [[ -f $cups/out/q.prn && $(head -c 5 "$cups/out/q.prn") == %PDF- ]]; }
poll_for holds_pdf || fail "label sheets: the queue got no PDF: $(cat "$cups/err.txt")"
poll_for test "$(completed)" -eq $((jobs_before + 1)) || fail "label sheets: not one job"
echo "label sheets through the preview and lp: one job, a PDF"

# Failing queues and an unreachable scheduler: each fails at key 3's first byte (no ESC follows: a later failure would end
# with "Input past end of file" instead), with the scheduler's words on standard error.
failures=(
  "cups:NOPE;Device unavailable;not exist"
  "cups:R;Device unavailable;not accepting jobs"
  "cups:S;Device timeout;paused"
  "cups:P;Out of paper;media-empty"
  "|lp -d NOPE -o raw;Device unavailable;not exist"
  "cups:Q;Device unavailable;cannot reach the scheduler;$cups/none.sock"
)
for case in "${failures[@]}"; do
  IFS=';' read -r lpt1 message said server <<<"$case"
  status=0
  job_keys | CUPS_SERVER=${server:-$CUPS_SERVER} run_program "$lpt1" || status=$?
  ((status == 1)) || fail "$lpt1: ended with $status, not 1"
  grep -q "$message in line 0 of module QUORVENT" "$cups/out.txt" ||
    fail "$lpt1: no \"$message\" report: $(cat "$cups/out.txt")"
  grep -qF "printer: $lpt1 (QUORVENT_LPT1)" "$cups/err.txt" ||
    fail "$lpt1: standard error does not name the destination: $(cat "$cups/err.txt")"
  grep -qi -- "$said" "$cups/err.txt" ||
    fail "$lpt1: standard error lacks \"$said\": $(cat "$cups/err.txt")"
  echo "$lpt1: $message; $(tr "\n" " " <"$cups/err.txt")"
done

# A backend that cancels the job right after taking it, or stops its printer: the label never
# came out.
for case in "C;was cancelled" "X;was stopped"; do
  IFS=';' read -r name fate <<<"$case"
  status=0
  { printf 1; job_keys; } | run_program "cups:$name" || status=$?
  ((status == 1)) || fail "cups:$name: ended with $status, not 1"
  grep -q "Device I/O error in line 0 of module QUORVENT" "$cups/out.txt" ||
    fail "cups:$name: no \"Device I/O error\" report: $(cat "$cups/out.txt")"
  grep -q "$fate" "$cups/err.txt" || fail "cups:$name: standard error lacks \"$fate\""
  echo "cups:$name: a job that $fate by its backend is a Device I/O error"
done

# media-empty-error left on an idle queue by an earlier job is no fault once the paper is in.
echo x | lp -d F -o raw >/dev/null
stale_reason() {
  lpoptions -p F 2>/dev/null | grep -q 'printer-state-reasons=[^ ]*media-empty-error' &&
    [[ -z $(lpstat -o F) ]]
}
poll_for stale_reason || fail "the failonce backend left no media-empty-error on an empty queue"
{ printf 1; job_keys; printf '\033'; } | run_program cups:F || fail "cups:F: ended with $?"
poll_for test -s "$cups/out/failonce.prn" || fail "cups:F: nothing was printed"
echo "cups:F: a stale media-empty-error is no fault"

# The options saved for the queue (lpoptions -p O -o ...) and for an instance of it apply.
lpoptions -p O -o quorvent-check=queue >/dev/null
lpoptions -p O/labels -o quorvent-check=instance >/dev/null
for case in "cups:O;quorvent-check=queue" "cups:O/labels;quorvent-check=instance"; do
  IFS=';' read -r lpt1 option <<<"$case"
  rm -f "$cups/out/options.txt"
  printf '\033' | run_program "$lpt1" || fail "$lpt1: ended with $?"
  poll_for test -s "$cups/out/options.txt" || fail "$lpt1: the job did not reach the backend"
  grep -q -- "$option" "$cups/out/options.txt" ||
    fail "$lpt1: the job lacks $option: $(cat "$cups/out/options.txt")"
  echo "$lpt1: the saved $option applies"
done

# Outside text on standard error is clean and short: the hostile queue message, a hostile and
# huge QUORVENT_LPT1, and a print command's complaint with C1 controls.
controls() { LC_ALL=C grep -qP '[\x00-\x09\x0b-\x1f\x7f-\x9f]' "$1"; }
huge=$(head -c 100000 /dev/zero | tr '\0' x)
hostile=(
  cups:H
  $'cups:NO\e]0;OWNED\a\x9b2J'
  "cups:$huge"
  $'|cat >/dev/null; printf "\\302\\2332J\\2332J\\033[2J" >&2; exit 1'
)
for lpt1 in "${hostile[@]}"; do
  status=0
  { printf 1; job_keys; } | run_program "$lpt1" || status=$?
  ((status == 1)) || fail "${lpt1:0:40}: ended with $status, not 1"
  ! controls "$cups/err.txt" ||
    fail "${lpt1:0:40}: a control reached standard error: $(od -c "$cups/err.txt" | head)"
  (($(wc -c <"$cups/err.txt") < 2000)) || fail "${lpt1:0:40}: standard error is not capped"
done
job_keys | run_program cups:H || true
grep -q "OWNED" "$cups/err.txt" || fail "cups:H: the queue's message is not shown at all"
echo "outside text: no control reaches standard error"

# A job open at an ending signal is cancelled before the run ends: gone from the queue at once.
for signal in TERM HUP QUIT INT; do
  # The last run's "open" must not pass for this one's before its output is opened afresh.
  rm -f "$cups/keys" "$cups/hold.txt"
  mkfifo "$cups/keys"
  "$build/half_print_job" cups:Q hold <"$cups/keys" >"$cups/hold.txt" &
  program_pid=$!
  exec 3>"$cups/keys"
  poll_for grep -q open "$cups/hold.txt" || fail "half_print_job hold did not open its job"
  [[ -n $(lpstat -o Q) ]] || fail "the held job is not in the queue"
  kill -"$signal" "$program_pid"
  status=0
  wait "$program_pid" || status=$?
  program_pid=
  exec 3>&-
  ((status == 128 + $(kill -l "$signal"))) || fail "SIG$signal with a cups: job open ended with $status"
  waiting=$(lpstat -o Q)
  [[ -z $waiting ]] || fail "the job open at SIG$signal is still queued: $waiting"
  echo "cups:Q: a job open at SIG$signal is cancelled"
done

# A scheduler that stops reading in the middle of a job: a device timeout.
rm -f "$cups/keys"
mkfifo "$cups/keys"
"$build/half_print_job" cups:T flood 1000 <"$cups/keys" >"$cups/flood.txt" &
program_pid=$!
exec 3>"$cups/keys"
poll_for grep -q open "$cups/flood.txt" || fail "half_print_job flood did not open its job"
kill -STOP "$scheduler"
echo go >&3
status=0
wait "$program_pid" || status=$?
program_pid=
kill -CONT "$scheduler"
exec 3>&-
((status == 3)) || fail "the flood ended with $status"
grep -q "Device timeout" "$cups/flood.txt" ||
  fail "a scheduler that stops reading is no device timeout: $(cat "$cups/flood.txt")"
echo "cups:T: a scheduler that stops reading is a device timeout"

# An error or a break with a cups: job open (as half_print_job ends) cancels the job at once:
# it neither waits for the rest of its document nor prints.
rm -f "$cups/out/q.prn"
"$build/half_print_job" cups:Q || fail "half_print_job could not start its job"
waiting=$(lpstat -W not-completed -o Q)
[[ -z $waiting ]] || fail "the abandoned job is still queued: $waiting"
sleep 0.5
[[ ! -e $cups/out/q.prn ]] || fail "the abandoned job was printed"
echo "cups:Q: an abandoned job is cancelled and prints nothing"

# SIGTERM and SIGHUP while a print command holds the job: its whole group goes with the program.
marker="999.$$"
running() {
  local cmdline args
  for cmdline in /proc/[0-9]*/cmdline; do
    mapfile -d '' -t args 2>/dev/null <"$cmdline" || continue
    [[ ${args[0]:-} == sleep && ${args[1]:-} == "$marker" ]] && return 0
  done
  return 1
}
for signal in TERM HUP; do
  start_program "|cat >/dev/null; exec sleep $marker"
  job_keys >&3
  printf '\033' >&3
  poll_for running || fail "the print command did not start"
  kill -"$signal" "$program_pid"
  end_program
  [[ $status == $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal ended the run with $status"
  ! running || fail "the print command outlived the program after SIG$signal"
  echo "SIG$signal: status $status, no print command left"
done
