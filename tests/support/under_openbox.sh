#!/usr/bin/env bash
# Runs a command under an Xvfb of its own with openbox managing its windows,
# on the xcb platform, as a user's desktop would; ends both afterwards.
# under_openbox.sh COMMAND [ARGUMENTS...]
set -euo pipefail
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
source "$(dirname "$0")/xvfb.sh"
command -v openbox >/dev/null || { echo "FAIL: openbox is not installed (scripts/setup)" >&2; exit 1; }
start_xvfb
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
manager=$!
pids+=($manager)
# openbox has taken the screen once it names itself on the root window; the
# windows it is to manage are not shown before (nor at all without it).
taken=
for _ in $(seq 300); do
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { taken=1; break; }
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.1
done
[ -n "$taken" ] || { echo "FAIL: openbox did not take the screen $display" >&2; exit 1; }
DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
