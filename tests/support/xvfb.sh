# Sourced by the tests that drive real windows.
# start_xvfb: starts Xvfb, with a screen of $XVFB_SCREEN (1024x768x24 unless
# set), on a display that the server picks itself among the
# free ones and sets $display to it (":N"); the server's pid joins the
# caller's pids array. Xvfb writes the number once it accepts connections.
# -noreset: by default the server resets each time its last client leaves,
# and a client that connects meanwhile (openbox, started while a first xprop
# comes and goes) is refused and gone.
start_xvfb() {
  local number
  exec {xvfb_fd}< <(exec Xvfb -displayfd 1 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -ac -noreset 2>/dev/null)
  pids+=($!)
  read -r -t 20 number <&"$xvfb_fd" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  display=:$number
}
