# Shared by the end-to-end scripts that run the program in tmux: a private tmux server and
# bounded polling. Set `socket` to a name of the script's own before sourcing, and `tmux_conf`
# to a configuration file if the script needs one.

tmux_() { tmux -L "$socket" -f "${tmux_conf:-/dev/null}" "$@"; }

# Stops the private server and removes the socket file that tmux leaves behind.
stop_tmux() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
}

# poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after SECONDS.
poll() {
  local seconds=$1 tries
  shift
  for ((tries = 0; tries < seconds * 20; ++tries)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
