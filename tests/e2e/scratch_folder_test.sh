#!/usr/bin/env bash
# The libdsk reader's scratch folder goes with the interpreter, however it ends: SIGTERM (what the
# program sends it, and what it gets when the program dies) while the reader is still at work
# leaves no folder in TMPDIR, ends the reader and gives 143. strace holds the reader at its start
# for a few seconds, long enough to send the signal.
set -u
build=${QUORVENT_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
source_dir=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

(TMPDIR="$work/tmp" QUORVENT_DRIVE_A="$source_dir/tests/drives/libdsk_corpus/seed.imd" \
  strace -f -o /dev/null -e trace=memfd_create -e inject=memfd_create:delay_exit=5000000 \
  sh -c 'echo $$ >"$1"; exec "$2" "/C DIR A:"' sh "$work/pid" "$build/quorvent-command" \
  >/dev/null 2>&1
  echo $? >"$work/status") &
for _ in $(seq 100); do [ -n "$(ls "$work/tmp")" ] && break; sleep 0.05; done
[ -n "$(ls "$work/tmp")" ] || { echo "FAIL: the reader made no scratch folder"; exit 1; }
kill -TERM "$(cat "$work/pid")"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done
failures=0
[ "$(cat "$work/status" 2>/dev/null)" = 143 ] ||
  { echo "FAIL: status $(cat "$work/status" 2>/dev/null), not 143"; failures=1; }
[ -z "$(ls "$work/tmp")" ] || { echo "FAIL: left in TMPDIR: $(ls "$work/tmp")"; failures=1; }
[ "$failures" = 0 ] && echo PASS
exit "$failures"
