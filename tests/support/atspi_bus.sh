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
