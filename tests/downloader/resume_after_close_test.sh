#!/usr/bin/env bash
# Download, started on a throttled file and closed with its "X" half-way,
# keeps what it has; started again, it finishes fetching only the rest.
# resume_after_close_test.sh PROGRAM_FOLDER SERVER_SCRIPT
set -euo pipefail
program=$1
script=$2
source "$(dirname "$0")/../support/work_folder.sh"
make_work_folder resume
export XDG_STATE_HOME="$work/state"  # Download's log stays in the work folder
source "$(dirname "$0")/../support/xvfb.sh"

mkdir -p "$work/folder/data"
cp "$program/Download" "$program/libXLDownload.so" "$work/folder/"
head -c $((6 * 1024 * 1024)) /dev/urandom >"$work/song.wav"
exec 3< <(exec python3 "$script" "$work/song.wav" $((256 * 1024)) "$work/ranges.log" 90)
pids+=($!)
read -r port <&3
address="http://127.0.0.1:$port/song.wav"
start_xvfb
target=$work/folder/铃声下载目录/song.wav
hidden=$work/folder/铃声下载目录/.song.wav.xltd

# The first run: closed with "X" once a good part has been sent to it.
DISPLAY=$display "$work/folder/Download" song.wav "$address" >"$work/first.log" 2>&1 &
first=$!
pids+=($first)
sent() { cat "$work/ranges.log.sent" 2>/dev/null || echo 0; }
for _ in $(seq 600); do
  [ "$(sent)" -ge $((2 * 1024 * 1024)) ] && break
  kill -0 "$first" 2>/dev/null || { cat "$work/first.log" >&2; fail "the first run ended by itself"; }
  sleep 0.1
done
[ "$(sent)" -ge $((2 * 1024 * 1024)) ] || fail "the server had sent $(sent) bytes after 60 s"
window=
for _ in $(seq 100); do
  window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$first" 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window of the first run on $display"
DISPLAY=$display xdotool mousemove --window "$window" 538 12 click 1
# Bounded only against a hang: how quickly it ends is no part of this test.
for _ in $(seq 300); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "X did not end Download (30 s)"
[ -e "$target" ] && fail "a partial file under the target name"
[ -f "$hidden.rec" ] || { cat "$work/first.log" >&2; fail "no resume record was kept"; }
# What the first run kept: the bytes its record says are in the hidden file.
kept=$(awk '$1 == "done" { n += $3 - $2 } END { print n + 0 }' "$hidden.rec")

# The second run finishes, asking only for what is missing.
DISPLAY=$display "$work/folder/Download" song.wav "$address" >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
for _ in $(seq 600); do [ -f "$target" ] && break; sleep 0.1; done
cmp -s "$target" "$work/song.wav" || { cat "$work/second.log" >&2; fail "the resumed file differs"; }
python3 - "$work/ranges.log" "$second" $((6 * 1024 * 1024)) "$kept" <<'PY'
import sys
log, second, size, kept = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# The bytes that the second run's ranges cover together (a share split
# between two connections is asked for by both). The server names each
# request's sender: its threads may read a request of the first run's last
# moment after the second run has begun.
pieces = []
for line, sender in (entry.split() for entry in open(log).read().splitlines()):
    if sender != second:
        continue
    a, _, b = line[6:].partition("-") if line.startswith("bytes=") else ("0", "", str(size - 1))
    pieces.append((int(a), min(int(b) if b else size - 1, size - 1) + 1))
asked, end = 0, 0
for a, b in sorted(pieces):
    a = max(a, end)
    if b > a:
        asked += b - a
        end = b
if not 0 < asked <= size - kept or kept < size // 4:
    sys.exit("FAIL: the first run kept %d bytes, the second asked for %d of %d" % (kept, asked, size))
print("the first run kept %d bytes, the second asked for %d of %d" % (kept, asked, size))
PY
# The work files go as the task completes; the second run may still be
# getting there when the file has appeared.
for _ in $(seq 50); do [ -e "$hidden" ] || [ -e "$hidden.rec" ] || break; sleep 0.1; done
[ -e "$hidden" ] && fail "the hidden file was left"
[ -e "$hidden.rec" ] && fail "the resume record was left"
echo "Download resumed after X: only the rest was fetched"
