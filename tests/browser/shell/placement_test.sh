#!/usr/bin/env bash
# Where the windows open on X11, read from the X server (xwininfo) under
# openbox, at the scale of $QT_SCALE_FACTOR (1 unless set) on the screen
# that Xvfb gives ($XVFB_SCREEN): 我的铃声 and 发送到手机 centred over the
# window they came from, the maker over 我的铃声, the preview beside the
# main window, two Download windows cascaded over the main window below
# its caption bar; none off the screen, and a window larger than the
# screen with its caption on it. The windows are opened as a screen
# reader would (support/atspi_tree.py).
# Run by under_openbox.sh inside in_network_namespace.sh.
# placement_test.sh PROGRAM_FOLDER DEMO_CATALOGUE
set -euo pipefail
program=$1
catalogue=$2
here=$(cd "$(dirname "$0")" && pwd)
tree() { /usr/bin/python3 "$here/../../support/atspi_tree.py" "$@"; }
source "$here/../../support/work_folder.sh"
make_work_folder placement
scale=${QT_SCALE_FACTOR:-1}
caption=$((26 * scale))
read -r screen_width screen_height < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')

source "$here/../../support/atspi_bus.sh"
start_atspi_bus
start_quorvel_with_a_ringtone "$program" "$catalogue"

# The geometry "x y width height" of a visible window of a process, by its
# title (or of its Nth window without a title), once the X server gives the
# same twice in a row: the window manager has placed it.
geometry_of() {
  local pid=$1 title=$2 nth=${3:-1} id last= now
  for _ in $(seq 200); do
    id=
    for candidate in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(xdotool getwindowname "$candidate" 2>/dev/null)" = "$title" ] || continue
      nth_left=$((${nth_left:-$nth} - 1))
      if [ "$nth_left" -eq 0 ]; then id=$candidate; break; fi
    done
    unset nth_left
    if [ -n "$id" ]; then
      now=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                      /^ *Width/{w=$NF} /^ *Height/{h=$NF} END{print x, y, w, h}')
      [ "$now" = "$last" ] && { echo "$now"; return 0; }
      last=$now
    fi
    sleep 0.1
  done
  fail "no window \"$title\" of $pid settled on the screen"
}
# On the screen: wholly where it fits, else with its caption's start on it.
on_screen() {
  local name=$1 x y w h
  read -r x y w h <<<"$2"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] || fail "$name at $x,$y is off the screen"
  if [ "$w" -le "$screen_width" ]; then
    [ $((x + w)) -le "$screen_width" ] || fail "$name ($2) leaves the screen at the right"
  else
    [ "$x" -eq 0 ] || fail "$name ($2), wider than the screen, does not start at its left"
  fi
  if [ "$h" -le "$screen_height" ]; then
    [ $((y + h)) -le "$screen_height" ] || fail "$name ($2) leaves the screen at the bottom"
  else
    [ "$y" -eq 0 ] || fail "$name ($2), higher than the screen, does not start at its top"
  fi
}
# Centred over the other window, or pushed against a screen edge from there.
centred_over() {
  local name=$1 x y w h ox oy ow oh dx dy
  read -r x y w h <<<"$2"
  read -r ox oy ow oh <<<"$3"
  dx=$(((x + w / 2) - (ox + ow / 2)))
  dy=$(((y + h / 2) - (oy + oh / 2)))
  if [ "${dx#-}" -gt "$scale" ] && [ "$x" -ne 0 ] && [ $((x + w)) -ne "$screen_width" ]; then
    fail "$name ($2) is not centred over $3 across"
  fi
  if [ "${dy#-}" -gt "$scale" ] && [ "$y" -ne 0 ] && [ $((y + h)) -ne "$screen_height" ]; then
    fail "$name ($2) is not centred over $3 down"
  fi
}

main=$(geometry_of "$quorvel" "Quorvel1.0 - Zentora(http://127.0.0.1:47321/maker/)")
on_screen "the main window" "$main"
read -r main_x main_y main_w main_h <<<"$main"

# The preview of the first song, by Enter in the song list.
tree press Quorvel库1.1 最新铃声
tree rows Quorvel库1.1 铃声列表 1
tree select Quorvel库1.1 铃声列表 0
xdotool windowactivate --sync "$(xdotool search --onlyvisible --pid "$quorvel" --name '^Quorvel1.0' | head -n 1)"
# Qt tells AT-SPI its places in its own, scaled, pixels.
read -r x y < <(tree cell Quorvel库1.1 铃声列表 0 0)
xdotool mousemove $((x * scale)) $((y * scale)) click 1 key Return
preview=$(geometry_of "$quorvel" 铃声试听)
on_screen "the preview" "$preview"
read -r x y w h <<<"$preview"
[ "$y" -ge "$main_y" ] || fail "the preview ($preview) is above the main window ($main)"
if [ "$x" -lt $((main_x + main_w)) ] && [ $((x + w)) -gt "$main_x" ]; then
  # Over the main window only where neither side has room, and then below its caption bar.
  [ "$y" -ge $((main_y + caption)) ] || fail "the preview ($preview) covers the main window's caption"
  [ $((main_x + main_w + w)) -gt "$screen_width" ] && [ $((main_x - w)) -lt 0 ] ||
    fail "the preview ($preview) lies over the main window ($main) though a side has room"
fi

# Two songs handed to Download from the song menu (a right click on a row
# low in the list, which no Download window covers, then its first item),
# which learns from Quorvel where the main window is. By the mouse only: a
# Download's window and boxes take the keyboard as they open.
main_id=$(xdotool search --onlyvisible --pid "$quorvel" --name '^Quorvel1.0' | head -n 1)
for n in 1 2; do
  xdotool windowactivate --sync "$main_id"
  before=$(xdotool search --onlyvisible --pid "$quorvel" | wc -l)
  read -r x y < <(tree cell Quorvel库1.1 铃声列表 $((7 + 3 * n)) 0)
  xdotool mousemove $((x * scale)) $((y * scale)) click 3
  for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --pid "$quorvel" | wc -l)" -gt "$before" ] && break
    sleep 0.1
  done
  xdotool mousemove $(((x + 40) * scale)) $(((y + 12) * scale)) click 1
  download[$n]=
  for _ in $(seq 100); do
    for pid in $(pgrep -f "^$work/Quorvel/Download" || true); do
      [ "$n" = 1 ] || [ "$pid" != "${download[1]}" ] && download[$n]=$pid
    done
    [ -n "${download[$n]}" ] && break
    sleep 0.1
  done
  [ -n "${download[$n]}" ] || fail "the song menu started no Download"
  pids+=(${download[$n]})
done
first=$(geometry_of "${download[1]}" "")
second=$(geometry_of "${download[2]}" "")
for place in "$first" "$second"; do
  on_screen Download "$place"
  read -r x y w h <<<"$place"
  [ "$y" -ge $((main_y + caption)) ] || fail "Download ($place) covers the main window's caption ($main)"
  [ "$y" -lt $((main_y + main_h)) ] || fail "Download ($place) lies below the main window ($main)"
  if [ "$w" -le "$main_w" ]; then
    [ "$x" -ge "$main_x" ] || fail "Download ($place) starts left of the main window ($main)"
  fi
done
[ "$first" != "$second" ] || fail "both Download windows lie at $first"

tree press Quorvel库1.1 "我的铃声 (Ctrl+L)"
tree active 我的铃声
ringtones=$(geometry_of "$quorvel" 我的铃声)
on_screen 我的铃声 "$ringtones"
centred_over 我的铃声 "$ringtones" "$main"

tree rows 我的铃声 我的铃声列表 1
tree select 我的铃声 我的铃声列表 0
tree press 我的铃声 发送到手机…
send=$(geometry_of "$quorvel" 发送到手机)
on_screen 发送到手机 "$send"
centred_over 发送到手机 "$send" "$ringtones"

tree press 我的铃声 制作手机铃声…
maker=$(geometry_of "$quorvel" 制作手机铃声)
on_screen "the maker" "$maker"
centred_over "the maker" "$maker" "$ringtones"

echo "placed at ${scale}x: main $main, 我的铃声 $ringtones, 发送到手机 $send, maker $maker," \
  "preview $preview, Download $first and $second"
