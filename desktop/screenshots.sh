#!/usr/bin/env bash
# Pictures of Quorvel's three main windows for the AppStream description:
# the main window with a listing, 我的铃声 over a few ringtones, and the maker
# over one of them. Quorvel runs from a copy of the program folder, under an
# Xvfb of its own, against the demo catalogue; nothing is left behind.
# screenshots.sh PROGRAM_DIR DEMO_CATALOGUE SCREENGRAB OUTPUT_DIR
set -euo pipefail
program_dir=$1
demo=$2
grab=$3
out=$4
work=$(mktemp -d /tmp/quorvel-screenshots.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "screenshots: $*" >&2; exit 1; }

exec {xvfb_fd}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -ac 2>/dev/null)
pids+=($!)
read -r -t 20 number <&"$xvfb_fd" || fail "Xvfb did not start"
export DISPLAY=:$number

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$demo" 127.0.0.1 "$port" --lifetime 300 >/dev/null &
pids+=($!)
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

# A program folder of its own, with a few ringtones in its download folder.
cp -r "$program_dir" "$work/Quorvel"
rm -rf "$work/Quorvel/铃声下载目录"
ringtones=$work/Quorvel/铃声下载目录
mkdir -p "$ringtones"
fetch() {
  python3 -c 'import sys, urllib.request; urllib.request.urlretrieve(sys.argv[1], sys.argv[2])' \
    "http://127.0.0.1:$port/ring/$1" "$ringtones/$2"
}
fetch 10003.mp3 "晚风.mp3"
fetch 10010.wav "雨后.wav"
fetch 10021.mp3 "海边的夏天.mp3"
touch -d '-2 hours' "$ringtones/雨后.wav"
touch -d '-1 day' "$ringtones/海边的夏天.mp3"

env -i HOME="$work" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  QUORVEL_CATALOGUE_HOST="127.0.0.1:$port" QUORVEL_DOWNLOAD_SERVICE_HOST="127.0.0.1:$port" \
  "$work/Quorvel/Quorvel" >/dev/null 2>&1 &
quorvel=$!
pids+=($quorvel)

window_named() {  # the mapped window of Quorvel with this name
  # (xdotool's own --name matches every window of a UTF-8 name here)
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$quorvel" 2>/dev/null || true); do
      [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1"* ]] && { echo "$id"; return; }
    done
    kill -0 "$quorvel" 2>/dev/null || fail "Quorvel ended"
    sleep 0.1
  done
  fail "no window named $1"
}
# A window's picture once it has stopped changing: three grabs in a row alike.
settled_grab() {
  local window=$1 name=$2 alike=0
  "$grab" "$work/last.png" "$window"
  for _ in $(seq 60); do
    sleep 0.3
    "$grab" "$work/now.png" "$window"
    if cmp -s "$work/last.png" "$work/now.png"; then
      alike=$((alike + 1))
      [ "$alike" -ge 2 ] && { mv "$work/now.png" "$out/$name"; return; }
    else
      alike=0
      mv "$work/now.png" "$work/last.png"
    fi
  done
  fail "the window for $name did not settle"
}

mkdir -p "$out"
main=$(window_named Quorvel)
xdotool mousemove --window "$main" 568 60 click 1  # 最新铃声
cache=$work/Quorvel/data/cache.html
for _ in $(seq 100); do [ -s "$cache" ] && break; sleep 0.1; done
[ -s "$cache" ] || fail "the listing was not fetched"
settled_grab "$main" main-window.png

xdotool key --window "$main" ctrl+l
list=$(window_named 我的铃声)
settled_grab "$list" ringtones.png

xdotool mousemove --window "$list" 120 95 click 1  # the first ringtone
xdotool mousemove --window "$list" 656 47 click 1   # 制作手机铃声…
maker=$(window_named 制作手机铃声)
settled_grab "$maker" maker.png
echo "screenshots: $out/main-window.png, ringtones.png, maker.png"
