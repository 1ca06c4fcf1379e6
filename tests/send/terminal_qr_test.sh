#!/usr/bin/env bash
# quorvel-send's QR code as a phone's camera sees it: drawn in a real xterm
# (DejaVu Sans Mono) under an Xvfb of the test's own, where its standard
# output is a terminal with colours, screenshot and read back with zbarimg;
# and beside it the half blocks of a terminal without colours, rendered to
# an image and read back. Run inside in_network_namespace.sh, so that the
# command finds a local address that reaches nothing outside.
# terminal_qr_test.sh QUORVEL_SEND
set -euo pipefail
send=$1
here=$(dirname "$0")
source "$here/../support/work_folder.sh"
make_work_folder terminal-qr
for tool in xterm xwd script zbarimg; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup)"
done
export XDG_STATE_HOME=$work/state
file=$work/ring.m4r
head -c 20000 /dev/urandom >"$file"
source "$here/../support/xvfb.sh"
start_xvfb

# Waits (bounded) for an address line in a file; sets url.
address_in() {
  url=
  for _ in $(seq 150); do
    url=$(sed -n 's/^地址：\(http[^[:space:]]*\).*/\1/p' "$1" 2>/dev/null | tr -d '\r' | head -n 1 || true)
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  fail "no address printed: $(cat "$1" 2>/dev/null)"
}

# In xterm: script gives the command a terminal of its own (TERM=xterm, as
# xterm sets it) and keeps a copy of what it drew, for the address.
typescript=$work/typescript
DISPLAY=$display xterm -fa 'DejaVu Sans Mono' -fs 11 -geometry 140x70+0+0 -bg white -fg black \
  -e script -q -f -c "'$send' '$file' --minutes 1" "$typescript" &
pids+=($!)
address_in "$typescript"
grep -q $'\e\\[40m' "$typescript" || fail "not drawn in colour on a terminal with colours"
read_back=
for _ in $(seq 50); do
  DISPLAY=$display xwd -root -silent >"$work/screen.xwd"
  read_back=$(zbarimg --quiet --raw "$work/screen.xwd" 2>/dev/null || true)
  [ "$read_back" = "$url" ] && break
  sleep 0.2
done
[ "$read_back" = "$url" ] || fail "the screenshot of xterm reads '$read_back', not $url"

# The half blocks, where standard output is no terminal: rendered to an image.
out=$work/blocks
"$send" "$file" --minutes 1 >"$out" 2>&1 &
pids+=($!)
address_in "$out"
if grep -q $'\e\\[40m' "$out"; then fail "colours drawn where the output is no terminal"; fi
python3 "$here/qr_from_terminal.py" <"$out" >"$work/blocks.pbm"
blocks=$(zbarimg --quiet --raw "$work/blocks.pbm")
[ "$blocks" = "$url" ] || fail "the half blocks read '$blocks', not $url"
echo "terminal QR code: ok"
