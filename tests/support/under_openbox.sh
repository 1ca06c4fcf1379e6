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
pids+=($!)
# openbox has taken the screen once it names itself on the root window.
for _ in $(seq 100); do
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
