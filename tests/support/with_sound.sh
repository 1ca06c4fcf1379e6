#!/usr/bin/env bash
# Runs a command with a sound device: a PulseAudio server of its own, in a
# folder of its own, whose one output is a null sink (played audio goes
# nowhere, at the pace of a real device); ends the server afterwards.
# with_sound.sh COMMAND [ARGUMENTS...]
set -euo pipefail
command -v pulseaudio >/dev/null || { echo "FAIL: pulseaudio is not installed (scripts/setup)" >&2; exit 1; }
folder=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-sound-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT
socket=$folder/native
# The server keeps its files in the folder, not in the user's home.
HOME=$folder XDG_RUNTIME_DIR=$folder XDG_CONFIG_HOME=$folder PULSE_STATE_PATH=$folder \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=quorvel_test_output" >"$folder/log" 2>&1 &
pid=$!
# The server takes clients once its socket is there.
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$folder/log" >&2; echo "FAIL: pulseaudio ended" >&2; exit 1; }
  sleep 0.1
done
[ -S "$socket" ] || { echo "FAIL: pulseaudio did not start" >&2; exit 1; }
PULSE_SERVER=unix:$socket "$@"
