#!/bin/bash
# Key 1 in a real terminal: the program runs in tmux with drive A: set to the sample diskette, and
# the listing must stand beside the menu panel, sorted, with the panel whole.
set -euo pipefail
export LC_ALL=C.UTF-8

build="${QUORVENT_BUILD:?QUORVENT_BUILD must name the build folder}"
source="${QUORVENT_SOURCE:?QUORVENT_SOURCE must name the source folder}"
program="$build/quorvent"
interpreter="$build/quorvent-command"

work="$(mktemp -d)"
socket="quorvent-directory-$$"
# shellcheck source=tests/e2e/tmux_helpers.sh
source "$(dirname "$0")/tmux_helpers.sh"
cleanup() {
  stop_tmux
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  cat "$work/screen" >&2 2>/dev/null || true
  exit 1
}

# Captures the pane into $work/screen.
capture() { tmux_ capture-pane -p -t run >"$work/screen"; }

# Waits up to 10 seconds for the pane to show the fixed text $1.
shows() { capture && grep -qF -- "$1" "$work/screen"; }
wait_for() { poll 10 shows "$1" || fail "the screen never showed: $1"; }

# Row $1 of the last capture.
row() { sed -n "${1}p" "$work/screen"; }

# Columns 1 to 45 of row $1 (the listing's side is plain ASCII), trailing blanks removed.
left() { row "$1" | cut -b 1-45 | sed 's/ *$//'; }

tmux_ new-session -d -s run -x 80 -y 25 -c "$work" \
  "env LANG=C.UTF-8 QUORVENT_LPT1='$work/lpt1.prn' QUORVENT_DRIVE_A='$source/samples/diskette' \
     COMSPEC='$interpreter' '$program'; echo \"STATUS=\$?\" >'$work/status'; sleep 60"

wait_for "or ESC key to end program:"
tmux_ send-keys -t run 1
wait_for "README   TXT"

# The sorted listing from row 3: two empty lines, the summary, the heading, then the files.
[ "$(left 3)" = "" ] || fail "row 3 is not empty"
[ "$(left 4)" = "" ] || fail "row 4 is not empty"
[[ "$(left 5)" =~ ^8\ File\(s\)\ +[0-9]+\ bytes\ free$ ]] || fail "row 5 is not the summary"
[ "$(left 6)" = 'Directory of  A:\' ] || fail "row 6 is not the heading"
[ "$(left 7)" = "Volume in drive A has no label" ] || fail "row 7 is not the volume line"
expected_names=("AUTOEXEC BAT       45" "CONFIG   SYS       46" "INV1042  DAT       92"
  "LETTER1  TXT       97" "LETTER2  TXT       88" "NOTES    DOC       82"
  "PRICES   DAT       71" "README   TXT      122")
for i in "${!expected_names[@]}"; do
  r=$((8 + i))
  [[ "$(left "$r")" == "${expected_names[$i]}"* ]] || fail "row $r is not ${expected_names[$i]}"
done
[ "$(left 16)" = "" ] || fail "something follows the listing on row 16"
if grep -qF "DISK BLANK" "$work/screen"; then fail "a full diskette shows DISK BLANK"; fi

# The panel beside it, in its place from column 46.
row 1 | grep -q "^ \{45\}╔═\{31\}╗" || fail "the panel's top is not at row 1, column 46"
row 3 | grep -q "║  VELMORANDITHOSK BY MURDOSTA  ║$" || fail "the panel's heading is wrong"
row 8 | grep -q "║  \[1\] Read Drive A  " || fail "caption 1 is missing"
row 21 | grep -q "║  or ESC key to end program:   ║$" || fail "the prompt is missing"
row 22 | grep -q "^ \{45\}╚═\{31\}╝" || fail "the panel's bottom is not at row 22"

# TEMP stays in the current folder for the label job; ESC ends the run in order.
[ -f "$work/TEMP" ] || fail "TEMP is not in the current folder"
tmux_ send-keys -t run Escape
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ "$(cat "$work/status" 2>/dev/null)" = "STATUS=0" ] || fail "the run did not end with status 0"
echo "PASS"
