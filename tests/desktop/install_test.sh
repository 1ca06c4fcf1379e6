#!/usr/bin/env bash
# Installs Quorvel into a temporary prefix, validates the desktop files and the
# AppStream description, makes the program folder read-only and, as an
# ordinary user, lists a category and downloads a song from there: the cache
# file and the ringtone land in the user's folders. Also checks, under Xvfb,
# the windows' WM_CLASS against the desktop files, their icon, and Download's
# empty title.
# install_test.sh BUILD_DIR DEMO_CATALOGUE
set -euo pipefail
build=$1
demo=$2
work=$(mktemp -d /tmp/quorvel-install.XXXXXX)
prefix=$work/prefix
home=$work/home
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/xvfb.sh"

cmake --install "$build" --prefix "$prefix" >/dev/null
folder=$prefix/lib/quorvel
for file in "$prefix/bin/quorvel" "$prefix/bin/quorvel-ringtone" "$folder/quorvel-ringtone" \
            "$folder/Quorvel" "$folder/Download" "$folder/libXLDownload.so" "$folder/libquorvel-maker.so" \
            "$folder/libquorvel-web-view.so" \
            "$folder/data/down_voice.wav" "$prefix/share/icons/hicolor/scalable/apps/quorvel.svg"; do
  [ -e "$file" ] || fail "$file is not installed"
done
[ "$(readlink -f "$prefix/bin/quorvel")" = "$(readlink -f "$folder/Quorvel")" ] || fail "the launcher"
[ "$(readlink -f "$prefix/bin/quorvel-ringtone")" = "$(readlink -f "$folder/quorvel-ringtone")" ] ||
  fail "the ringtone command's link"
status=0; "$prefix/bin/quorvel-ringtone" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the installed ringtone command does not run (status $status)"
[ "$(readlink -f "$prefix/bin/quorvel-send")" = "$(readlink -f "$folder/quorvel-send")" ] ||
  fail "the send command's link"
[ "$("$prefix/bin/quorvel-send" --version)" = "quorvel-send 1.0" ] || fail "the installed send command"
desktop-file-validate "$prefix"/share/applications/*.desktop
grep -qx 'NoDisplay=true' "$prefix/share/applications/quorvel-download.desktop" || fail "Download is shown in menus"
# Offered for songs and videos, the default for none of them.
entry="$prefix/share/applications/quorvel.desktop"
types=";$(sed -n 's/^MimeType=//p' "$entry")"
for type in audio/mpeg audio/mp4 audio/x-m4a audio/aac audio/flac audio/ogg audio/opus audio/x-wav \
            audio/x-ms-wma video/mp4 video/x-matroska video/webm video/quicktime; do
  [[ $types == *";$type;"* ]] || fail "the desktop entry does not offer $type"
done
grep -qx 'Exec=quorvel %F' "$entry" || fail "the desktop entry does not pass its files"
grep -qx 'Exec=quorvel --add-songs' "$entry" || fail "the desktop entry has no action 制作手机铃声"
grep -qx 'Name\[zh_CN\]=制作手机铃声' "$entry" || fail "the action is not named 制作手机铃声"
[ -z "$(find "$prefix" -name mimeapps.list)" ] || fail "a mimeapps.list is installed"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null

# An ordinary user, a read-only program folder.
chmod -R a-w "$folder"
mkdir -p "$home/.config"
echo 'XDG_MUSIC_DIR="$HOME/Music"' >"$home/.config/user-dirs.dirs"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home"
  chmod o+x "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$demo" 127.0.0.1 "$port" --lifetime 120 >/dev/null &
pids+=($!)
start_xvfb
run() {
  exec env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" QUORVEL_CATALOGUE_HOST="127.0.0.1:$port" \
      QUORVEL_DOWNLOAD_SERVICE_HOST="127.0.0.1:$port" "${as_user[@]}" "$@"
}
window_of() {  # the first mapped window of a process
  for _ in $(seq 100); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no window of process $1"
}
class_of() { DISPLAY=$display xprop -id "$1" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p'; }
# The whole answer is read before it is searched: grep -q ends at its first
# match, and xprop, still writing the icon's rows, would end on SIGPIPE and
# fail the pipeline.
has_icon() {
  local icon
  icon=$(DISPLAY=$display xprop -id "$1" _NET_WM_ICON) || return 1
  [[ $icon == *"Icon ("* ]]
}

# Quorvel lists "最新铃声": the cache file is written in the user's cache folder.
run "$prefix/bin/quorvel" >/dev/null 2>&1 &
quorvel=$!
pids+=($quorvel)
window=$(window_of "$quorvel")
[ "$(class_of "$window")" = "$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/quorvel.desktop")" ] ||
  fail "Quorvel's WM_CLASS $(class_of "$window")"
has_icon "$window" || fail "Quorvel's window has no icon"
[ -d "$home/Music/铃声下载目录" ] || fail "no download folder in the music folder"
DISPLAY=$display xdotool mousemove --window "$window" 568 60 click 1
cache=$home/.cache/quorvel/cache.html
for _ in $(seq 100); do [ -s "$cache" ] && break; sleep 0.1; done
grep -q 'jPlaySongWithRid' "$cache" || fail "the listing was not fetched into $cache"
kill "$quorvel"

# Download stores a song in the user's music folder.
run "$folder/Download" "song.wav" "http://127.0.0.1:$port/ring/10001.wav" >/dev/null 2>&1 &
download=$!
pids+=($download)
window=$(window_of "$download")
[ "$(class_of "$window")" = "$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/quorvel-download.desktop")" ] ||
  fail "Download's WM_CLASS $(class_of "$window")"
has_icon "$window" || fail "Download's window has no icon"
title() { DISPLAY=$display xprop -id "$window" _NET_WM_NAME WM_NAME; }
for _ in $(seq 50); do [ "$(title | sed 's/^[^=]*= *//' | tr -d '\n"')" = "" ] && break; sleep 0.1; done
[ "$(title | sed 's/^[^=]*= *//' | tr -d '\n"')" = "" ] || fail "Download's title is not empty: $(title)"
song=$home/Music/铃声下载目录/song.wav
for _ in $(seq 150); do [ -s "$song" ] && break; sleep 0.1; done
[ -s "$song" ] || fail "the song did not arrive in $song"
[ -z "$(find "$folder" -newer "$prefix/bin/quorvel" -print -quit)" ] || fail "something was written into the program folder"
echo "install tree: valid, and works read-only"
