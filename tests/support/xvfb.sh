# Sourced by the tests that drive real windows.
# start_xvfb: starts Xvfb, with a screen of $XVFB_SCREEN (1024x768x24 unless
# set), on a display of its own and sets $display to it (":N"); the server's
# pid joins the caller's pids array. Xvfb writes the number once it accepts
# connections.
# The number is claimed here, not left to Xvfb: in a network namespace of a
# test's own every abstract socket is free, so Xvfb would pick :0 in each,
# and two servers of one number compile their keymaps into the same
# /var/lib/xkb/server-N.xkm, where the second's exclusive create fails and
# the server ends at once. A number is taken under a lock held by this shell
# until it ends, from a range that servers picking the lowest free number do
# not reach; a number whose socket is another server's is passed over.
# -noreset: by default the server resets each time its last client leaves,
# and a client that connects meanwhile (openbox, started while a first xprop
# comes and goes) is refused and gone.
start_xvfb() {
  local number tries=0 first=$((200 + RANDOM % 600)) candidate
  for ((candidate = first; tries < 40; candidate = 200 + (candidate - 199) % 600, tries++)); do
    exec {xvfb_lock_fd}>"/tmp/.quorvel-xvfb-$candidate.lock"
    if ! flock -n "$xvfb_lock_fd"; then
      exec {xvfb_lock_fd}>&-
      continue
    fi
    exec {xvfb_fd}< <(exec Xvfb ":$candidate" -displayfd 1 -screen 0 "${XVFB_SCREEN:-1024x768x24}" \
                        -nolisten tcp -ac -noreset 2>/dev/null)
    local server=$!
    if read -r -t 20 number <&"$xvfb_fd"; then
      pids+=("$server")
      display=:$number
      return 0
    fi
    kill "$server" 2>/dev/null || true
    exec {xvfb_fd}<&- {xvfb_lock_fd}>&-
  done
  echo "FAIL: Xvfb did not start" >&2
  exit 1
}
