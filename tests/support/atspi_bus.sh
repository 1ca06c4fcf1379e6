# Sourced by the tests that read windows as a screen reader does.
# start_atspi_bus: starts a session bus of the test's own, with the
# accessibility bus enabled on it as an assistive technology enables it
# (at-spi-bus-launcher starts on the first call), and exports what Qt's
# bridge needs to find it. The bus's pid joins the caller's pids array;
# $work must be a folder of the test's own.
start_atspi_bus() {
  local address
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
  exec {bus_fd}< <(exec dbus-daemon --session --nofork --print-address=1 2>/dev/null)
  pids+=($!)
  read -r -t 20 address <&"$bus_fd" || { echo "FAIL: no session bus" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# start_quorvel_with_a_ringtone PROGRAM_FOLDER DEMO_CATALOGUE: the demo
# catalogue on this namespace's own loopback, at the compiled port, and
# Quorvel from a program folder of its own in $work with one ringtone in
# its download folder, its home and state in $work too. Both pids join the
# caller's pids array; Quorvel's is left in $quorvel, its output in
# $work/quorvel.log.
start_quorvel_with_a_ringtone() {
  local program=$1 catalogue=$2
  "$catalogue" 127.0.0.1 47321 --lifetime 240 >/dev/null 2>&1 &
  pids+=($!)
  cp -r "$program" "$work/Quorvel"
  rm -rf "$work/Quorvel/铃声下载目录"
  mkdir -p "$work/Quorvel/铃声下载目录" "$work/home"
  ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=660:duration=3 -c:a libmp3lame \
    -b:a 128k "$work/Quorvel/铃声下载目录/测试铃声.mp3"
  export HOME=$work/home XDG_STATE_HOME=$work/state
  "$work/Quorvel/Quorvel" >"$work/quorvel.log" 2>&1 &
  quorvel=$!
  pids+=($quorvel)
}
