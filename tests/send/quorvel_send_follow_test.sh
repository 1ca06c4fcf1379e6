#!/usr/bin/env bash
# quorvel-send following the network, in the namespace that
# in_network_namespace.sh makes (veth v0 10.200.0.1 with the default route,
# v1 10.200.0.2 with a second one): the served address taken away moves the
# serving to the other under a new token, its QR code drawn again and read
# back with zbarimg; the last one taken away pauses it (the address refused);
# a network that comes back is served on; and in a namespace of its own, a
# default route over a veth named veth0 is served on.
# quorvel_send_follow_test.sh QUORVEL_SEND
set -euo pipefail
send=$1
here=$(dirname "$0")
source "$here/../support/work_folder.sh"
make_work_folder send-follow
export XDG_STATE_HOME=$work/state
file="$work/铃声.m4r"
head -c 200000 /dev/urandom >"$file"
out=$work/out

# Waits (up to 10 s) for a line of $out after byte $1 that matches $2; prints it.
line_after() {
  local found
  for _ in $(seq 200); do
    found=$(tail -c +"$(($1 + 1))" "$out" | grep -m 1 -- "$2" || true)
    [ -n "$found" ] && { printf '%s\n' "$found"; return 0; }
    sleep 0.05
  done
  return 1
}
# The QR code drawn after byte $1, read back.
qr_after() {
  tail -c +"$(($1 + 1))" "$out" | python3 "$here/qr_from_terminal.py" >"$work/qr.pbm"
  zbarimg --quiet --raw "$work/qr.pbm"
}
token() { local t=${1%/}; printf '%s' "${t##*/}"; }
refused() { ! curl --silent --max-time 2 -o /dev/null "$1"; }

"$send" "$file" --minutes 1 >"$out" 2>&1 &
pid=$!
first=$(line_after 0 '^地址：') || fail "no address printed: $(cat "$out")"
first=${first#地址：}
[[ $first == http://10.200.0.1:*/*/ ]] || fail "not the default route's address: $first"

# The served address goes: the other one, under a new token.
mark=$(stat -c %s "$out")
ip addr del 10.200.0.1/24 dev v0
second=$(line_after "$mark" '^地址：') || fail "not served anew: $(cat "$out")"
second=${second#地址：}
[[ $second == http://10.200.0.2:*/*/ ]] || fail "not moved to the other address: $second"
[ "$(token "$second")" != "$(token "$first")" ] || fail "the same token: $first $second"
[ "$(qr_after "$mark")" = "$second" ] || fail "the QR code drawn again is not $second"
curl --silent --show-error --fail --max-time 10 -o /dev/null "$second" || fail "the new address"

# The last one goes: paused, and said so.
mark=$(stat -c %s "$out")
ip addr del 10.200.0.2/24 dev v1
line_after "$mark" '10.200.0.2 已断开' >/dev/null || fail "the pause is not said: $(cat "$out")"
refused "$second" || fail "still served with no address"

# A network comes back: served on, and a whole fetch counted.
mark=$(stat -c %s "$out")
ip addr add 10.200.0.1/24 dev v0
ip route replace default via 10.200.0.2 dev v0
third=$(line_after "$mark" '^地址：') || fail "not served when the network came back: $(cat "$out")"
third=${third#地址：}
[[ $third == http://10.200.0.1:*/*/ ]] || fail "not the default route's address: $third"
[ "$(qr_after "$mark")" = "$third" ] || fail "the QR code drawn again is not $third"
page=$(curl --silent --show-error --max-time 10 "$third")
href=$(printf '%s' "$page" | sed -n 's/.*class="download" href="\([^"]*\)".*/\1/p')
[ -n "$href" ] || fail "no download link on the page"
curl --silent --show-error --fail --max-time 10 -o "$work/fetched" "$third$href"
cmp "$file" "$work/fetched" || fail "the fetched bytes differ"
line_after "$mark" '已发送到手机 10.200.0.1' >/dev/null || fail "no line for the fetch: $(cat "$out")"
kill -INT "$pid" 2>/dev/null || true
status=0; wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "after a whole fetch the status is $status"

# A default route over a veth named veth0, alone in a namespace of its own.
unshare -n bash -euo pipefail -c '
  ip link set lo up
  ip link add veth0 type veth peer name veth1
  ip addr add 10.201.0.1/24 dev veth0
  ip link set veth1 up
  ip link set veth0 up
  ip route add default via 10.201.0.2 dev veth0
  exec "$0" "$1" --minutes 0.01' "$send" "$file" >"$out" 2>&1 || true
grep -q '^地址：http://10.201.0.1:' "$out" || fail "veth0 with the default route: $(cat "$out")"
echo "followed the network: moved, paused, served again; veth0 served"
