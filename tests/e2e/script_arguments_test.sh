#!/usr/bin/env bash
# The README's scripts: -h and --help print their usage, and an unknown argument is refused with the
# usage on standard error and status 2 before anything is installed or built.
set -u
source=${QUORVENT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for script in run-sample run-tests install-deps check-includes check-layers; do
  for arguments in "-h" "--help" "--bogus" "--help extra"; do
    # shellcheck disable=SC2086
    out=$("$source/scripts/$script" $arguments 2>/tmp/script-err-$$)
    status=$?
    err=$(cat /tmp/script-err-$$)
    case $arguments in
      -h | --help) expected=0 where=$out ;;
      *) expected=2 where=$err ;;
    esac
    [ "$status" = "$expected" ] || fail "$script $arguments: status $status, not $expected"
    grep -q "^Usage: scripts/$script" <<<"$where" || fail "$script $arguments: no usage in '$where'"
  done
done
rm -f /tmp/script-err-$$

[ "$failures" = 0 ] && echo "PASS"
exit $((failures != 0))
