#!/usr/bin/env bash
# The package as a user meets it: apt-get installs it on this machine; an
# ordinary user made for the test starts quorvel from /usr/bin under Xvfb,
# lists the demo catalogue into the cache in the user's XDG cache folder,
# downloads a song into the user's music folder and cuts a ringtone from it
# with quorvel-ringtone; the build's suites that cannot hold as root run as
# that user; apt-get remove leaves none of the package's files behind. The
# user and the package are gone afterwards.
# install_test.sh PACKAGE.deb BUILD_DIR   (as root; BUILD_DIR has the demo
# catalogue and the test suites)
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
demo=$build/tools/demo-catalogue/demo-catalogue
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: the test installs the package and makes a user"
[ -x "$demo" ] || fail "no demo catalogue in $build"
if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q 'ok installed'; then
  fail "quorvel is installed on this machine already; the test would remove it"
fi
source "$(dirname "$0")/../support/xvfb.sh"
export DEBIAN_FRONTEND=noninteractive

user=quorvel-test-$$
work=$(mktemp -d /tmp/quorvel-package.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  userdel -f -r "$user" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -qv 'not-installed'; then
    apt-get purge -y -qq quorvel >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Installed with apt, which also brings what it depends on.
apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
version=$(dpkg-deb -f "$deb" Version)
dpkg -L quorvel >"$work/files"
grep -qx /usr/bin/quorvel "$work/files" || fail "the package has no /usr/bin/quorvel"

# Each desktop file starts a program that is there.
for desktop in $(grep '^/usr/share/applications/.*\.desktop$' "$work/files"); do
  program=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1 | sed 's/^"\([^"]*\)".*/\1/; s/ .*//')
  (PATH=/usr/bin:/bin command -v "$program" >/dev/null) || fail "$desktop starts $program, which is not there"
done

# An ordinary user, with a music folder and a cache folder of their own.
useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
runuser -u "$user" -- mkdir -p "$home/.config" "$home/音乐" "$home/runtime"
runuser -u "$user" -- sh -c "echo 'XDG_MUSIC_DIR=\"\$HOME/音乐\"' >\"\$HOME/.config/user-dirs.dirs\""
chmod 700 "$home/runtime"
cache_home=$home/.cache-of-the-user
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$demo" 127.0.0.1 "$port" --lifetime 300 >/dev/null &
pids+=($!)
start_xvfb
# A command as the user: setpriv and env exec it, so that a command started
# in the background as "${as_user[@]}" CMD & has $! as its own pid.
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" USER="$user"
  PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" XDG_RUNTIME_DIR="$home/runtime"
  XDG_CACHE_HOME="$cache_home" TMPDIR="$home"
  QUORVEL_CATALOGUE_HOST="127.0.0.1:$port" QUORVEL_DOWNLOAD_SERVICE_HOST="127.0.0.1:$port")
as_user() { "${as_user[@]}" "$@"; }
wait_for() {  # wait_for TENTHS COMMAND...: until the command holds
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

[ "$(as_user sh -c 'command -v quorvel')" = /usr/bin/quorvel ] || fail "quorvel is not /usr/bin/quorvel"
[ "$(as_user quorvel --version)" = "quorvel $version" ] ||
  fail "quorvel --version says '$(as_user quorvel --version)', the package is $version"

# quorvel lists the newest ringtones of the demo catalogue.
"${as_user[@]}" quorvel >"$work/quorvel.log" 2>&1 &
quorvel=$!
pids+=($quorvel)
window=""
first_window() { window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$quorvel" 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for 200 first_window || { cat "$work/quorvel.log" >&2; fail "quorvel showed no window"; }
downloads=$home/音乐/铃声下载目录
[ -d "$downloads" ] || fail "no download folder in the user's music folder"
DISPLAY=$display xdotool mousemove --window "$window" 568 60 click 1  # 最新铃声
cache=$cache_home/quorvel/cache.html
listed() { grep -q 'jPlaySongWithRid' "$cache" 2>/dev/null; }
wait_for 150 listed || fail "the listing was not fetched into $cache"
[ "$(stat -c %U "$cache")" = "$user" ] || fail "the cache file is not the user's"
kill -0 "$quorvel" || fail "quorvel ended after listing"
kill "$quorvel"

# Download, from the program folder, stores a song in the user's music folder.
song=$downloads/晚风.mp3
"${as_user[@]}" /usr/lib/quorvel/Download "晚风.mp3" "http://127.0.0.1:$port/ring/10003.mp3" >/dev/null 2>&1 &
pids+=($!)
arrived() { [ -s "$song" ]; }  # the finished file takes its name last
wait_for 300 arrived || fail "the song did not arrive in $song"
kill "${pids[-1]}" 2>/dev/null || true

# quorvel-ringtone cuts a ringtone from it.
ringtone=$home/音乐/晚风.ogg
as_user quorvel-ringtone "$song" -o "$ringtone" --start 1 --end 6 >"$work/ringtone.log" 2>&1 ||
  { cat "$work/ringtone.log" >&2; fail "quorvel-ringtone failed"; }
[ -s "$ringtone" ] && [ "$(stat -c %U "$ringtone")" = "$user" ] || fail "no ringtone in $ringtone"
head -c 4 "$ringtone" | grep -q OggS || fail "$ringtone is not an Ogg file"

# quorvel FILE opens the maker on the song, which stays as it was.
sum=$(sha256sum <"$song")
"${as_user[@]}" quorvel "$song" >"$work/maker.log" 2>&1 &
quorvel=$!
pids+=($quorvel)
maker_window() { DISPLAY=$display xdotool search --onlyvisible --pid "$quorvel" --name '制作手机铃声' >/dev/null 2>&1; }
wait_for 200 maker_window || { cat "$work/maker.log" >&2; fail "quorvel FILE opened no maker"; }
kill "$quorvel"
[ "$(sha256sum <"$song")" = "$sum" ] || fail "the song was changed by opening it"
[ -z "$(find /usr/lib/quorvel -newer "$work/files" -print -quit)" ] || fail "something was written into the program folder"

# The suites' cases that are skipped as root, run as this user.
for name in ScanFolder.AMissingFolderIsNoneAndAReadOnlyOneIsNotWritable \
            AudioProbeTest.AFolderOrAFileWithoutReadRightIsUnreadable \
            SongFile.AFileThatCannotBeReadIsSaidSo \
            FreshAccount.WithoutAHomeTheFileStays; do
  binary=$(cd "$build" && ctest --show-only=json-v1 -R "^${name//./\\.}\$" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["tests"][0]["command"][0])')
  [ -x "$binary" ] || fail "no test binary for $name"
  (cd "$home" && as_user "$binary" --gtest_filter="$name") >"$work/case.log" 2>&1 ||
    { cat "$work/case.log" >&2; fail "$name failed as an ordinary user"; }
  grep -q '\[  PASSED  \] 1 test' "$work/case.log" && ! grep -q 'SKIPPED' "$work/case.log" ||
    { cat "$work/case.log" >&2; fail "$name did not run as an ordinary user"; }
done

# Removed, nothing of the package is left: every path it had is gone, but
# folders that other packages share.
apt-get remove -y -qq quorvel >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get remove"; }
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  fail "$path is left after apt-get remove"
done <"$work/files"
if dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -qv 'not-installed'; then
  fail "dpkg still knows quorvel: $(dpkg-query -W -f='${Status}' quorvel)"
fi
echo "package: installs, runs as an ordinary user and removes cleanly"
