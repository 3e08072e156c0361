# Shared by the end-to-end scripts that check many things on tmux panes and report every failure
# before they end: counted failures, bounded waits that name what they waited for, and a pane's
# text. Source it after tmux_helpers.sh, with `work` set to the script's scratch folder, which is
# removed at the end together with the private tmux server.

failures=0
cleanup() {
  stop_tmux
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# wait_until WHAT COMMAND...: polls COMMAND for up to 10 seconds; a failure names WHAT.
wait_until() {
  local what=$1
  shift
  poll 10 "$@" && return 0
  fail "timed out waiting for $what"
  return 1
}

screen() { tmux_ capture-pane -p -t "$1"; }
shows() { screen "$1" | grep -qF -- "$2"; }
flag() { tmux_ display -p -t "$1" "#{$2}"; }
exists() { test -s "$1"; }

# in_key_wait PID: the program's main thread waits in poll for a key, past the pause of the last
# key wait that throws away the keys typed before it. Where the kernel does not name where a
# sleeping process waits, the pause is waited out instead.
in_key_wait() {
  local where state
  where=$(cat "/proc/$1/wchan" 2>/dev/null)
  case $where in *poll*) return 0 ;; esac
  state=$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)
  if [ "$state" = S ] && [ "${where:-0}" = 0 ]; then
    sleep 0.5
    return 0
  fi
  return 1
}
