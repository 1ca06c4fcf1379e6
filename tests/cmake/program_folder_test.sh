#!/usr/bin/env bash
# Every program and library that the build leaves in the program folder is
# built by the target program_folder, which ./scripts/run builds: a program
# left out would be missing, or stale, in the folder that the run starts.
# program_folder_test.sh BUILD_DIR PROGRAM_DIR SOURCE_DIR
set -euo pipefail
build=$1 folder=$2 source=$3
[ -f "$build/build.ninja" ] || { echo "not a Ninja build: skipped"; exit 77; }
inputs=$(ninja -C "$build" -t query program_folder | sed -n '/input:/,/outputs:/p')
failures=0
for file in "$folder"/*; do
  [ -f "$file" ] || continue
  case $file in *.so | *.so.*) ;; *) [ -x "$file" ] || continue ;; esac
  name=${file#"$build"/}
  grep -qxF "    $name" <<<"$inputs" ||
    { echo "FAIL: program_folder does not build $name" >&2; failures=$((failures + 1)); }
done
grep -qxF "    tools/demo-catalogue/chime" <<<"$inputs" ||
  { echo "FAIL: program_folder does not make the chime" >&2; failures=$((failures + 1)); }
grep -q -- '--target program_folder' "$source/scripts/run" ||
  { echo "FAIL: scripts/run does not build program_folder" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "program_folder builds every program of $folder"
exit "$failures"
