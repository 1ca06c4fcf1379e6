#!/usr/bin/env bash
# End to end, as a user would: Quorvel on X11 (Xvfb, openbox) in a network
# namespace of the test's own (in_network_namespace.sh: veth v0 10.200.0.1
# with the default route), 我的铃声 opened with Ctrl+L, the row's
# 发送到手机… clicked; the QR code read back from a screenshot with zbarimg,
# the address fetched with curl and the bytes compared; Escape closes the
# window and the next connection is refused; quitting Quorvel ends a second
# serving too.
# Run by under_openbox.sh. send_to_phone_test.sh PROGRAM_FOLDER SCREENGRAB
set -euo pipefail
program=$1
screengrab=$2
source "$(dirname "$0")/../../support/work_folder.sh"
make_work_folder send-x11

# A program folder of its own, with one ringtone in its download folder.
cp -r "$program" "$work/Quorvel"
rm -rf "$work/Quorvel/铃声下载目录"
mkdir -p "$work/Quorvel/铃声下载目录" "$work/home"
ringtone="$work/Quorvel/铃声下载目录/测试 铃声.mp3"
ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=660:duration=3 -c:a libmp3lame \
  -b:a 128k "$ringtone"

HOME=$work/home XDG_STATE_HOME=$work/state QUORVEL_CATALOGUE_HOST=127.0.0.1:1 \
  "$work/Quorvel/Quorvel" >"$work/quorvel.log" 2>&1 &
pid=$!
# The visible window of Quorvel whose title is exactly $1 (xprop's
# _NET_WM_NAME, read whole before it is compared).
window_named() {
  local id name
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    name=$(xprop -id "$id" _NET_WM_NAME 2>/dev/null) || continue
    if [ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ]; then echo "$id"; return 0; fi
  done
  return 1
}
# open_by NAME XDOTOOL-ARGUMENTS...: does what the arguments say (a click, a
# key) until the window NAME is shown, each time waiting half a second for
# it; prints its id, or nothing after 50 tries.
open_by() {
  local name=$1 id
  shift
  for _ in $(seq 50); do
    xdotool "$@"
    for _ in $(seq 10); do
      id=$(window_named "$name" || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.05
    done
  done
}
main=
for _ in $(seq 150); do
  main=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "Quorvel showed no window"
# Keys go to the window clicked last (openbox focuses on click).
ringtones=$(open_by 我的铃声 mousemove --window "$main" 300 12 click 1 key ctrl+l)
[ -n "$ringtones" ] || fail "我的铃声 did not open"
# The first row, by mouse.
xdotool mousemove --window "$ringtones" 100 98 click 1

# The button is enabled once the row's duration is read: click until the
# window comes.
send=$(open_by 发送到手机 mousemove --window "$ringtones" 656 422 click 1)
[ -n "$send" ] || fail "发送到手机 did not open"
xdotool mousemove --window "$send" 300 12 click 1  # on top, its QR code whole

url=
for _ in $(seq 100); do
  "$screengrab" "$work/screen.png"
  url=$(zbarimg --quiet --raw "$work/screen.png" 2>/dev/null | grep '^http://' | head -n 1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { cp "$work/screen.png" /tmp/send-x11-screen.png; fail "no QR code on the screen (/tmp/send-x11-screen.png)"; }
[[ $url == http://10.200.0.1:*/*/ ]] || fail "the QR code names $url"
page=$(curl --silent --show-error --max-time 10 "$url")
[[ $page == *"下载铃声"* ]] || fail "the page: $page"
href=$(printf '%s' "$page" | sed -n 's/.*class="download" href="\([^"]*\)".*/\1/p')
curl --silent --show-error --fail --max-time 10 -o "$work/fetched" "$url$href"
cmp "$ringtone" "$work/fetched" || fail "the fetched bytes differ"

xdotool mousemove --window "$send" 300 12 click 1 key Escape
refused=0
for _ in $(seq 100); do
  if ! curl --silent --max-time 2 -o /dev/null "$url"; then refused=1; break; fi
  sleep 0.05
done
[ "$refused" = 1 ] || fail "still served after the window closed"
grep -q "send 10.200.0.1 file 200 $(stat -c %s "$ringtone")" "$work/state/quorvel/download.log" ||
  fail "the fetch is not in Download's log"

# Quitting Quorvel (its main window's close button) ends a serving too.
send=$(open_by 发送到手机 mousemove --window "$ringtones" 656 422 click 1)
[ -n "$send" ] || fail "发送到手机 did not open again"
xdotool mousemove --window "$send" 300 12 click 1
second=
for _ in $(seq 100); do
  "$screengrab" "$work/screen.png"
  second=$(zbarimg --quiet --raw "$work/screen.png" 2>/dev/null | grep '^http://' | head -n 1 || true)
  [ -n "$second" ] && [ "$second" != "$url" ] && break
  sleep 0.1
done
[ -n "$second" ] && [ "$second" != "$url" ] || fail "no new QR code (a new token) on the screen"
curl --silent --show-error --fail --max-time 10 -o /dev/null "$second" || fail "the second serving"
# The send window dragged by its caption off the main window's close
# button, which is then clicked.
xdotool mousemove --window "$send" 300 12 mousedown 1 mousemove_relative --sync -- -300 250 mouseup 1
width=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
xdotool mousemove --window "$main" $((width - 11)) 12 click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then fail "Quorvel did not quit"; fi
pid=
if curl --silent --max-time 2 -o /dev/null "$second"; then fail "still served after Quorvel quit"; fi
echo "sent to the phone through the QR code; refused once closed"
