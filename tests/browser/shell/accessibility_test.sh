#!/usr/bin/env bash
# Every window as a screen reader reads it: Quorvel and Download on X11
# (Xvfb, openbox) with a session bus of the test's own and the AT-SPI bus
# on it, enabled; each window's tree walked through pyatspi
# (support/atspi_tree.py), which fails on a window that is no frame or
# dialog and on a control shown without a name. The main window empty and
# filled from the demo catalogue, About, the preview, 我的铃声, the maker,
# 发送到手机 (in the test's network namespace: with an address) and Download.
# Run by under_openbox.sh inside in_network_namespace.sh.
# accessibility_test.sh PROGRAM_FOLDER DEMO_CATALOGUE
set -euo pipefail
program=$1
catalogue=$2
here=$(cd "$(dirname "$0")" && pwd)
tree() { /usr/bin/python3 "$here/../../support/atspi_tree.py" "$@"; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "FAIL: python3-pyatspi is not installed (scripts/setup)" >&2; exit 1; }
source "$here/../../support/work_folder.sh"
make_work_folder a11y

source "$here/../../support/atspi_bus.sh"
start_atspi_bus
start_quorvel_with_a_ringtone "$program" "$catalogue"

main="Quorvel库1.1"
tree check "$main"
# The window opens with the focus in its first control, the search field,
# not on the caption's close button.
tree active "$main"
focused=$(tree focused "$main")
[ "$focused" = 搜索关键词 ] || fail "the main window opens with the focus on $focused"

# About, modal, opened by a click as a user would (its own loop runs
# until it closes), and closed with Escape.
read -r x y < <(tree centre "$main" 关于本软件)
xdotool mousemove "$x" "$y" click 1
tree check 关于本软件
tree active 关于本软件
focused=$(tree focused 关于本软件)
[ "$focused" != 关闭 ] || fail "About opens with the focus on its close button"
xdotool key Escape
tree gone 关于本软件

# The song list filled, then the preview of its first song (Enter on it).
tree press "$main" 最新铃声
tree rows "$main" 铃声列表 1
# The shown columns only, named without the captions' spaces; a row read
# from the left, as the list shows it, without the song's id.
headers=$(tree headers "$main" 铃声列表)
[ "$headers" = "歌曲名称|歌手|时长|试听次数" ] || fail "the song list's columns read $headers"
row=$(tree row "$main" 铃声列表 0)
echo "the first song reads: $row"
IFS=， read -r -a cells <<<"$row"
[ "${#cells[@]}" = 4 ] && [ -n "${cells[0]}" ] && [ -n "${cells[1]}" ] &&
  [[ ${cells[2]} =~ ^[0-9]+:[0-9]{2}$ ]] || fail "the first song reads $row"
# Tab from the search field goes as the eye does: the search button, the
# list (its first song), the page button that can be pressed, the
# categories from the top, the links, 我的铃声 in the caption bar, then the
# search field again (the caption's close button, as a title bar's, takes
# no focus).
read -r x y < <(tree centre "$main" 搜索关键词)
xdotool mousemove "$x" "$y" click 1
order=$(tree tabs "$main" 18)
expected="铃声搜索|铃声列表[${cells[0]}]|下一页|最新铃声|最热铃声|苹果最热榜铃声|最多下载铃声"
expected+="|流行金曲铃声|影视广告铃声|短信通知铃声|ＤＪ嗨曲|搞笑另类铃声|关于本软件|更多软件下载"
expected+="|[点击]支持作者|最新版本下载|我的铃声 (Ctrl+L)|搜索关键词"
[ "$order" = "$expected" ] || fail "Tab goes $order"
read -r x y < <(tree cell "$main" 铃声列表 0 0)
xdotool mousemove "$x" "$y" click 1 key Return
tree check "【"
tree check "$main"

tree press "$main" "我的铃声 (Ctrl+L)"
tree rows 我的铃声 我的铃声列表 1
tree check 我的铃声
tree select 我的铃声 我的铃声列表 0
tree press 我的铃声 制作手机铃声…
tree check 制作手机铃声
tree press 我的铃声 发送到手机…
tree check 发送到手机

# Download over an address that answers nothing: its window stays.
"$work/Quorvel/Download" 无人应答.mp3 http://127.0.0.1:9/none.mp3 >"$work/download.log" 2>&1 &
unanswered=$!
pids+=($unanswered)
tree check Quorvel器
read -r value minimum maximum < <(tree value Quorvel器 下载进度)
[ "$minimum" = 0 ] && [ "$maximum" = 100 ] || fail "the progress bar reads $value of $minimum to $maximum"
kill "$unanswered"
tree gone Quorvel器
# A download that ends: its bar tells a reader 100.
"$work/Quorvel/Download" 歌.mp3 http://127.0.0.1:47321/ring/10001.mp3 >"$work/download.log" 2>&1 &
pids+=($!)
tree value Quorvel器 下载进度 100 >/dev/null
echo "every window a frame or a dialog, every control named"
