#!/usr/bin/env bash
# quorvel-send against curl, in a network namespace of its own (a veth pair
# with a private test address and a default route over it), so that nothing
# listens on or reaches the machine's real interfaces: the QR code drawn in
# the terminal is read back with zbarimg, the file fetched is the file, the
# player's fetch is no delivery, the command ends by itself with status 0
# after a delivery (two covering ranges too) and serves on with --keep, 1
# without one; SIGHUP, a closed pipe and a name's control bytes; and the
# arguments are checked.
# quorvel_send_test.sh QUORVEL_SEND
set -euo pipefail
send=$1
here=$(dirname "$0")
if ! unshare -n true 2>/dev/null; then
  echo "SKIP: no network namespace can be made here"
  exit 77
fi
work=$(mktemp -d /tmp/quorvel-send-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
file="$work/铃声 测试.m4r"
head -c 300000 /dev/urandom >"$file"
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0; "$send" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "no FILE gives status $status"
status=0; "$send" "$file" --minutes 0 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--minutes 0 gives status $status"
help=$("$send" --help)
for word in --address --keep '试听不算下载'; do
  [[ $help == *"$word"* ]] || fail "--help does not say $word"
done
[ "$("$send" --version)" = "quorvel-send 1.0" ] || fail "--version"

# No local network at all: nothing is served.
status=0; out=$(unshare -n "$send" "$file" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "without a network the status is $status"
[[ $out == *"没有连接到局域网"* ]] || fail "without a network: $out"

export SEND=$send FILE=$file WORK=$work HERE=$here
unshare -n bash -euo pipefail <<'INSIDE'
fail() { echo "FAIL: $*" >&2; exit 1; }
ip link set lo up
ip link add v0 type veth peer name v1
ip addr add 10.200.0.1/24 dev v0
ip addr add 10.200.0.2/24 dev v1
ip link set v0 up
ip link set v1 up
ip route add default via 10.200.0.2 dev v0
ip route add default via 10.200.0.1 dev v1 metric 200  # a veth is offered only with one

# Loopback is never served.
status=0; "$SEND" "$FILE" --address 127.0.0.1 >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "--address 127.0.0.1 gives status $status"

# Waits (bounded) for the command to print its address; sets url.
address_of() {
  url=
  for _ in $(seq 100); do
    url=$(sed -n 's/^地址：//p' "$1")
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  fail "no address printed: $(cat "$1")"
}
# Whether the process is gone within five seconds.
ends_within() {
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# The player's fetch is no delivery; the download's is, and the command
# ends by itself with status 0.
out=$WORK/out
"$SEND" "$FILE" >"$out" 2>&1 &
pid=$!
address_of "$out"
[[ $url == http://10.200.0.1:*/*/ ]] || fail "not the default route's address: $url"
grep -q '10.200.0.2 (v1)' "$out" || fail "the other address is not offered: $(cat "$out")"
python3 "$HERE/qr_from_terminal.py" <"$out" >"$WORK/qr.pbm"
read_back=$(zbarimg --quiet --raw "$WORK/qr.pbm")
[ "$read_back" = "$url" ] || fail "the QR code says '$read_back', not $url"
page=$(curl --silent --show-error --max-time 10 "$url")
[[ $page == *"下载铃声"* ]] || fail "the page: $page"
href=$(printf '%s' "$page" | sed -n 's/.*class="download" href="\([^"]*\)".*/\1/p')
[ -n "$href" ] || fail "no download link on the page"
play=$(printf '%s' "$page" | sed -n 's/.*<audio[^>]* src="\([^"]*\)".*/\1/p')
[ "$play" = "play/$href" ] || fail "the player plays '$play'"
curl --silent --show-error --fail --max-time 10 -o "$WORK/played" "$url$play"
cmp "$FILE" "$WORK/played" || fail "the played bytes differ"
for _ in $(seq 100); do grep -q '正在试听' "$out" && break; sleep 0.1; done
grep -q '手机 10.200.0.1 正在试听' "$out" || fail "no line for the listen: $(cat "$out")"
kill -0 "$pid" || fail "the player's fetch ended the serving: $(cat "$out")"
[ "$(curl --silent -o /dev/null -w '%{http_code}' --max-time 10 "${url%/}x/")" = 404 ] || fail "a wrong address"
curl --silent --show-error --fail --max-time 10 -o "$WORK/fetched" -D "$WORK/headers" "$url$href"
cmp "$FILE" "$WORK/fetched" || fail "the fetched bytes differ"
grep -qi '^content-type: audio/mp4' "$WORK/headers" || fail "content type: $(cat "$WORK/headers")"
grep -qi '^content-disposition: attachment' "$WORK/headers" || fail "not an attachment"
ends_within "$pid" || fail "still serving after a delivery: $(cat "$out")"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "after a delivery the status is $status"
grep -q '已发送到手机 10.200.0.1' "$out" || fail "no line for the fetch: $(cat "$out")"
[ "$(grep -c '已发送到手机' "$out")" -eq 1 ] || fail "the listen was counted: $(cat "$out")"
tail -n 1 "$out" | grep -q '发送结束' || fail "the end is not said: $(cat "$out")"
status=0; curl --silent --max-time 5 "$url" >/dev/null || status=$?
[ "$status" -ne 0 ] || fail "still served after the delivery"
token=${url%/}; token=${token##*/}
grep -q "send 10.200.0.1 file 200 300000" "$XDG_STATE_HOME/quorvel/download.log" || fail "the log"
grep -q "send 10.200.0.1 play 200 300000" "$XDG_STATE_HOME/quorvel/download.log" || fail "the log of the play"
if grep -q "$token" "$XDG_STATE_HOME/quorvel/download.log"; then fail "the token is in the log"; fi

# Two ranges that cover the file, as a download manager resumes: a delivery.
"$SEND" "$FILE" >"$out" 2>&1 &
pid=$!
address_of "$out"
curl --silent --fail --max-time 10 -r 0-149999 -o "$WORK/first" "$url$href"
curl --silent --fail --max-time 10 -r 150000- -o "$WORK/second" "$url$href"
cat "$WORK/first" "$WORK/second" | cmp - "$FILE" || fail "the ranges' bytes differ"
ends_within "$pid" || fail "two covering ranges are no delivery: $(cat "$out")"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "after two covering ranges the status is $status"

# --keep serves on after deliveries; SIGHUP ends it with its last line.
"$SEND" "$FILE" --keep >"$out" 2>&1 &
pid=$!
address_of "$out"
for phone in 1 2; do
  curl --silent --fail --max-time 10 -o /dev/null "$url$href" || fail "--keep: fetch $phone"
done
for _ in $(seq 100); do [ "$(grep -c '已发送到手机' "$out")" -eq 2 ] && break; sleep 0.1; done
[ "$(grep -c '已发送到手机' "$out")" -eq 2 ] || fail "--keep: $(cat "$out")"
kill -0 "$pid" || fail "--keep ended after a delivery"
kill -HUP "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "--keep after deliveries and SIGHUP: status $status"
tail -n 1 "$out" | grep -q '发送结束' || fail "SIGHUP: the end is not said: $(cat "$out")"

# Standard output a pipe that closes: no SIGPIPE, the command ends as its own.
fifo=$WORK/fifo
mkfifo "$fifo"
"$SEND" "$FILE" >"$fifo" 2>/dev/null &
pid=$!
exec 3<"$fifo"
url=
while IFS= read -r -t 10 line <&3; do
  case $line in 地址：*) url=${line#地址：}; break ;; esac
done
exec 3<&-
[ -n "$url" ] || fail "no address through the pipe"
curl --silent --fail --max-time 10 -o /dev/null "$url$href" || fail "fetch with the pipe closed"
ends_within "$pid" || fail "with its pipe closed, still serving"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "with its pipe closed the status is $status"

# A name's control bytes are printed escaped.
odd="$WORK/a"$'\e'"[2Jb"$'\a'"c"$'\r'"d.mp3"
cp "$FILE" "$odd"
"$SEND" "$odd" >"$out" 2>&1 &
pid=$!
address_of "$out"
line=$(grep '下载 ' "$out")
[[ $line == *'a\x1b[2Jb\x07c\x0dd.mp3'* ]] || fail "the name is not escaped: $line"
if printf '%s' "$line" | grep -q $'[\e\a\r]'; then fail "raw control bytes: $line"; fi
kill -INT "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "Ctrl+C without a delivery gives status $status"
rm -f "$odd"

# The file rewritten in place under the serving: it ends, saying so, and
# sends nothing of the new bytes.
changing="$WORK/changing.m4r"
cp "$FILE" "$changing"
"$SEND" "$changing" >"$out" 2>&1 &
pid=$!
address_of "$out"
printf 'x' | dd of="$changing" bs=1 seek=10 conv=notrunc status=none
touch -d '+1 minute' "$changing"
status=0; curl --silent --fail --max-time 10 -o /dev/null "${url}changing.m4r" || status=$?
[ "$status" -ne 0 ] || fail "the changed file was sent"
ends_within "$pid" || fail "still serving a changed file: $(cat "$out")"
status=0; wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "after the file changed the status is $status"
grep -q '文件在发送时被改动了' "$out" || fail "the change is not said: $(cat "$out")"
grep -q "send serving ended: the file changed" "$XDG_STATE_HOME/quorvel/download.log" || fail "the log of the change"

# Only a range, then the time is up: status 1.
"$SEND" "$FILE" --address 10.200.0.2 --minutes 0.03 >"$out" 2>&1 &
pid=$!
address_of "$out"
[[ $url == http://10.200.0.2:*/*/ ]] || fail "--address was not taken: $url"
curl --silent --max-time 10 -r 0-99 -o "$WORK/part" "$url$href"
[ "$(stat -c %s "$WORK/part")" = 100 ] || fail "the range"
status=0; wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "without a whole fetch the status is $status"
grep -q '没有手机来下载，已停止发送' "$out" || fail "the end is not said: $(cat "$out")"
INSIDE
echo "quorvel-send: ok"
