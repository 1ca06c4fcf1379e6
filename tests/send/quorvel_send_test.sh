#!/usr/bin/env bash
# quorvel-send against curl, in a network namespace of its own (a veth pair
# with a private test address and a default route over it), so that nothing
# listens on or reaches the machine's real interfaces: the QR code drawn in
# the terminal is read back with zbarimg, the file fetched is the file, the
# exit status is 0 after a whole fetch and 1 without one, and the arguments
# are checked.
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
"$send" --help | grep -q -- '--address' || fail "--help"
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

# A whole fetch, then Ctrl+C: status 0.
out=$WORK/out
"$SEND" "$FILE" >"$out" 2>&1 &
pid=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^地址：//p' "$out")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "no address printed: $(cat "$out")"
[[ $url == http://10.200.0.1:*/*/ ]] || fail "not the default route's address: $url"
grep -q '10.200.0.2 (v1)' "$out" || fail "the other address is not offered: $(cat "$out")"
python3 "$HERE/qr_from_terminal.py" <"$out" >"$WORK/qr.pbm"
read_back=$(zbarimg --quiet --raw "$WORK/qr.pbm")
[ "$read_back" = "$url" ] || fail "the QR code says '$read_back', not $url"
page=$(curl --silent --show-error --max-time 10 "$url")
[[ $page == *"下载铃声"* ]] || fail "the page: $page"
href=$(printf '%s' "$page" | sed -n 's/.*class="download" href="\([^"]*\)".*/\1/p')
[ -n "$href" ] || fail "no download link on the page"
curl --silent --show-error --fail --max-time 10 -o "$WORK/fetched" -D "$WORK/headers" "$url$href"
cmp "$FILE" "$WORK/fetched" || fail "the fetched bytes differ"
grep -qi '^content-type: audio/mp4' "$WORK/headers" || fail "content type: $(cat "$WORK/headers")"
for _ in $(seq 100); do grep -q '已发送到手机 10.200.0.1' "$out" && break; sleep 0.1; done
grep -q '已发送到手机 10.200.0.1' "$out" || fail "no line for the fetch: $(cat "$out")"
[ "$(curl --silent -o /dev/null -w '%{http_code}' --max-time 10 "${url%/}x/")" = 404 ] || fail "a wrong address"
kill -INT "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "after a whole fetch and Ctrl+C the status is $status"
status=0; curl --silent --max-time 5 "$url" >/dev/null || status=$?
[ "$status" -ne 0 ] || fail "still served after Ctrl+C"
token=${url%/}; token=${token##*/}
grep -q "send 10.200.0.1 file 200 300000" "$XDG_STATE_HOME/quorvel/download.log" || fail "the log"
if grep -q "$token" "$XDG_STATE_HOME/quorvel/download.log"; then fail "the token is in the log"; fi

# Only a range, then the time is up: status 1.
"$SEND" "$FILE" --address 10.200.0.2 --minutes 0.03 >"$out" 2>&1 &
pid=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^地址：//p' "$out")
  [ -n "$url" ] && break
  sleep 0.1
done
[[ $url == http://10.200.0.2:*/*/ ]] || fail "--address was not taken: $url"
curl --silent --max-time 10 -r 0-99 -o "$WORK/part" "$url$href"
[ "$(stat -c %s "$WORK/part")" = 100 ] || fail "the range"
status=0; wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "without a whole fetch the status is $status"
grep -q '没有请求' "$out" || fail "the end is not said: $(cat "$out")"
INSIDE
echo "quorvel-send: ok"
