#!/usr/bin/env bash
# scripts/check-sources over small trees: each include below is one case,
# refused or let be, alone in a tree of its own.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# file, the header it includes, whether the check must pass
while read -r file header expected; do
  tree="$work/$(echo "$file $header" | tr '/ .' '___')"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include "%s"\n' "$header" > "$tree/$file"
  if python3 "$check" --root "$tree" > "$tree/said" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file including $header: $got, expected $expected"; cat "$tree/said"
    failures=$((failures + 1))
  fi
done <<'CASES'
browser/sending/send_window.cpp downloader/download_log.h fail
send/serving.cpp downloader/download_log.h fail
send/cli/main.cpp downloader/download_log.h fail
send/serving.cpp browser/sending/send_window.h fail
browser/ringtone_maker/maker_session.cpp browser/ringtone_maker/window/maker_window.h fail
downloader/form/window.cpp browser/listing/window/main_window.h fail
browser/listing/navigation.cpp browser/listing/window/main_window.h fail
log/download_log.cpp downloader/progress_text.h fail
browser/ringtones/window/ringtones_window.cpp send/cli/main.cpp fail
browser/ringtones/ringtone_folder.cpp browser/ringtones/window/ringtone_table.h fail
browser/sending/send_window.cpp browser/ringtones/window/ringtones_window.h fail
browser/shared/desktop.cpp browser/shell/startup.h fail
platform/files.cpp maker/cli/arguments.h fail
downloader/download_session.cpp downloader/form/window.h fail
browser/sending/send_window.cpp log/download_log.h pass
browser/sending/send_window.cpp send/serving.h pass
browser/ringtone_maker/window/maker_window.cpp browser/sending/send_window.h pass
browser/ringtones/window/ringtones_window.cpp browser/ringtones/ringtone_folder.h pass
send/serving.cpp log/download_log.h pass
send/cli/main.cpp log/download_log.h pass
downloader/main.cpp log/download_log.h pass
downloader/form/window.cpp downloader/progress_text.h pass
maker/cli/main.cpp maker/cli/arguments.h pass
browser/listing/window/main_window.cpp browser/listing/song.h pass
CASES

# The message names the program whose folder was reached into.
tree="$work/message"
mkdir -p "$tree/send"
printf '#include "downloader/download_log.h"\n' > "$tree/send/serving.cpp"
if python3 "$check" --root "$tree" > "$tree/said"; then
  echo "FAIL: the message case passed"; failures=$((failures + 1))
elif ! grep -q "Download's own folder downloader/" "$tree/said"; then
  echo "FAIL: the message does not name Download's folder:"; cat "$tree/said"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "check-sources: every case as expected"
exit "$failures"
