#!/bin/bash
# The label job of the whole program: key 1 lists the sample diskette into TEMP, key 3 asks the
# four questions and prints two labels into a spool file, ESC resets the printer and ends.
# The spool file must hold exactly two copies of the label built here from the diskette's own
# files, then the printer reset sequence. The keys go once through a pipe and once typed into a
# terminal in tmux. A job without TEMP must end with "File not found", its copy on standard error
# saying where the label's listing comes from.
set -euo pipefail

build=${QUORVENT_BUILD:?QUORVENT_BUILD must name the build directory}
source=${QUORVENT_SOURCE:?QUORVENT_SOURCE must name the source directory}
program=$build/quorvent
interpreter=$build/quorvent-command
diskette=$source/samples/diskette

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The answers, chosen so that the centring rounds both ways: the name (15 bytes) takes
# 13 - 7.5 = 5.5 -> 6 spaces, the first comment (25) 22 - 12.5 = 9.5 -> 10, the second (19)
# 22 - 9.5 = 12.5 -> 12. The first comment holds a comma, which a whole-line answer keeps.
name='SAMPLE DISKETTE'
comment1='LETTERS, PRICES AND NOTES'
comment2='KEEP IN THE CABINET'
name_spaces=6
comment1_spaces=10
comment2_spaces=12
keys_for_job() { printf '3%s\r%s\r%s\r2\r' "$name" "$comment1" "$comment2"; }

# What the diskette's listing says: its entries and what they leave free of a 1.44 MB diskette
# (each file rounded up to 512 bytes), as the summary line of DIR gives them.
files=()
used=0
for path in "$diskette"/*; do
  files+=("$(basename "$path")")
  size=$(stat -c %s "$path")
  used=$((used + (size + 511) / 512 * 512))
done
file_count=${#files[@]}
free_bytes=$((1457664 - used))
((file_count >= 1 && file_count <= 61)) || fail "the sample diskette must hold 1 to 61 files"
# The summary item as the listing file holds it, leading spaces gone.
summary="$file_count File(s)$(printf '%11d' "$free_bytes") bytes free"

spaces() { printf '%*s' "$1" ''; }

# The first 15 bytes of each file's listing line: name in 8, a space, extension in 3.
cells() {
  local file base ext
  for file in "${files[@]}"; do
    base=${file%.*}
    ext=${file#"$base"}
    printf '%-8s %-3s   \n' "$base" "${ext#.}"
  done
}
line() { printf '%s\r\n' "$1"; }

# One label of this diskette dated $1, byte for byte.
expected_label() {
  local date=$1 esc=$'\033' rule
  rule=$(printf '%44s' '' | tr ' ' -)
  line "${esc}3"$'\x0e'"${esc}S"$'\x01\x0f'
  line "$rule"
  line '|  TORMIQUELVARNDASPH       WRITE ENABLE   |'
  line "|$(spaces 42)|"
  line '|  BY          <TAB POSITION>              |'
  line "|$(spaces 42)|"
  line '|  MURDOSTA                 WRITE PROTECT  |'
  line "$rule"
  line '' && line '' && line '' && line ''
  line "${esc}T"$'\x12'"${esc}E$(spaces $name_spaces)$name${esc}F"
  line "${esc}3"$'\x0f'"${esc}S"$'\x01\x0f'"$(spaces $comment1_spaces)$comment1"
  line "$(spaces $comment2_spaces)$comment2"
  line " ${summary:0:10}  $date  ${summary:13:32}"
  line "$rule"
  # The sorted 8.3 names (all the sample's names are 8.3 already) as 15-byte cells, the empty
  # entry after the last one, then blank cells up to position 66: 61 cells of 15 bytes in all,
  # laid out three to a line by the width of 45.
  local area='' cell
  while IFS= read -r cell; do area+=$cell; done < <(cells | LC_ALL=C sort)
  area+=$(spaces $(((61 - file_count) * 15)))
  local row
  for ((row = 0; row < 21; ++row)); do line "${area:row*45:45}"; done
  line "$rule"
  line '' && line '' && line '' && line '' && line ''
}

reset_sequence() { printf '\033T\022\033E\033@\r\n'; }

# Compares the spool file $1 with two labels and the reset sequence. The date is taken before
# and after the run, so a run across midnight is judged by either date.
check_spool() {
  local spool=$1 before=$2 after=$3 date
  [[ -f $spool ]] || fail "no spool file $spool"
  for date in "$before" "$after"; do
    if cmp -s "$spool" <(expected_label "$date" && expected_label "$date" && reset_sequence); then
      local label_line
      label_line=$(sed -n 16p "$spool" | tr -d '\r')
      [[ $label_line == *" $file_count File(s)  "* ]] || fail "no file count in: $label_line"
      [[ $label_line == *"  $free_bytes bytes free" ]] || fail "no free space in: $label_line"
      [[ $label_line == *"  $date  "* ]] || fail "no date in: $label_line"
      return 0
    fi
  done
  diff <(cat -A "$spool") <({ expected_label "$before" && expected_label "$before" &&
    reset_sequence; } | cat -A) >&2 || true
  fail "$spool is not two labels and the reset sequence"
}

run_piped() {
  local dir=$1
  shift
  (cd "$dir" && env COMSPEC="$interpreter" QUORVENT_DRIVE_A="$diskette" \
    QUORVENT_LPT1="$dir/label.prn" timeout 60 "$program" "$@" >"$dir/out" 2>"$dir/err")
}

# Keys piped into standard input: every byte is a key, CR ends an answer.
piped=$work/piped
mkdir "$piped"
before=$(date +%m-%d-%Y)
status=0
{ printf 1; keys_for_job; printf '\033'; } | run_piped "$piped" || status=$?
after=$(date +%m-%d-%Y)
((status == 0)) || { cat "$piped/out" "$piped/err" >&2; fail "piped run ended with $status"; }
grep -q "bytes free" "$piped/TEMP" || fail "key 1 left no listing in TEMP"
check_spool "$piped/label.prn" "$before" "$after"
echo "piped run: two labels and the reset sequence"

# Key 3 where no directory command has run: TEMP is missing, the run ends with the fatal report
# and nothing reaches the printer.
missing=$work/missing
mkdir "$missing"
status=0
keys_for_job | run_piped "$missing" || status=$?
((status == 1)) || fail "a job without TEMP ended with $status, not 1"
grep -q "File not found" "$missing/out" "$missing/err" || fail "no \"File not found\" report"
grep -q "^The label reads the listing that key 1 or 2 leaves in TEMP in the current folder" \
  "$missing/err" || fail "the report on standard error does not say where the label's listing comes from"
[[ ! -s $missing/label.prn ]] || fail "a job without TEMP printed something"
echo "piped run without TEMP: File not found"

# TEMP that is no regular file (a link to a device that never ends, a FIFO that no one writes):
# key 3 ends at once with the access error, and nothing reaches the printer.
for target in /dev/zero fifo; do
  odd=$work/odd-${target##*/}
  mkdir "$odd"
  if [[ $target == fifo ]]; then mkfifo "$odd/TEMP"; else ln -s "$target" "$odd/TEMP"; fi
  status=0
  keys_for_job | run_piped "$odd" || status=$?
  ((status == 1)) || fail "TEMP as $target: ended with $status, not 1"
  grep -q "Path/File access error" "$odd/out" || fail "TEMP as $target: no \"Path/File access error\""
  [[ ! -s $odd/label.prn ]] || fail "TEMP as $target: something was printed"
  echo "piped run with TEMP as $target: Path/File access error"
done

# The same job typed into a terminal: tmux runs the program on an 80 x 25 pane, and every step
# waits until the screen shows that the program has taken the key before the next one.
socket=label-job-$$
# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
trap 'stop_tmux; cleanup' EXIT

typed=$work/tmux
mkdir "$typed"
screen_text() { tmux_ capture-pane -p -t job 2>/dev/null || true; }
# Waits (at most 30 s) until the test `$@` passes; on a time-out shows the screen and fails.
wait_until() {
  local what=$1
  shift
  poll 30 "$@" && return 0
  screen_text >&2
  fail "timed out waiting for $what"
}
screen_shows() { screen_text | grep -qF -- "$1"; }
spool_holds() { [[ -f $typed/label.prn && $(stat -c %s "$typed/label.prn") -ge $1 ]]; }

label_size=$(expected_label 01-01-2000 | wc -c)
command=$(printf 'cd %q && env COMSPEC=%q QUORVENT_DRIVE_A=%q QUORVENT_LPT1=%q %q; echo $? >%q' \
  "$typed" "$interpreter" "$diskette" "$typed/label.prn" "$program" "$typed/status")
before=$(date +%m-%d-%Y)
tmux_ new-session -d -s job -x 80 -y 25 "$command"
wait_until "the menu" screen_shows "or ESC key to end program:"
tmux_ send-keys -t job 1
wait_until "the listing" screen_shows "README   TXT"
tmux_ send-keys -t job 3
wait_until "the name question" screen_shows "NAME OF THIS DISK = ?"
tmux_ send-keys -t job -l "$name"
tmux_ send-keys -t job Enter
wait_until "the first comment question" screen_shows "FIRST LINE FOR COMMENTS ="
tmux_ send-keys -t job -l "$comment1"
tmux_ send-keys -t job Enter
wait_until "the second comment question" screen_shows "SECOND LINE FOR COMMENTS ="
tmux_ send-keys -t job -l "$comment2"
tmux_ send-keys -t job Enter
wait_until "the count question" screen_shows "NUMBER OF LABELS YOU WANT PRINTED = ?"
tmux_ send-keys -t job 2
wait_until "the typed count" screen_shows "NUMBER OF LABELS YOU WANT PRINTED = ? 2"
# The dialogue as the user sees it, every prompt from column 5.
dialogue=$(screen_text | sed -n '8,14p' | sed 's/ *$//')
expected_dialogue=$(printf '%s\n' "    NAME OF THIS DISK = ? $name" "" \
  "    FIRST LINE FOR COMMENTS = $comment1" "" "    SECOND LINE FOR COMMENTS = $comment2" "" \
  "    NUMBER OF LABELS YOU WANT PRINTED = ? 2")
[[ $dialogue == "$expected_dialogue" ]] || fail "the dialogue rows read:"$'\n'"$dialogue"
tmux_ send-keys -t job Enter
wait_until "two labels" spool_holds $((2 * label_size))
wait_until "the menu after the job" screen_shows "or ESC key to end program:"
tmux_ send-keys -t job Escape
wait_until "the end of the run" test -s "$typed/status"
after=$(date +%m-%d-%Y)
[[ $(cat "$typed/status") == 0 ]] || fail "the terminal run ended with $(cat "$typed/status")"
check_spool "$typed/label.prn" "$before" "$after"
echo "terminal run: two labels and the reset sequence"
