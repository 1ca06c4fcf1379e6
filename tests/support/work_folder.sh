# Sourced by the shell tests that start programs of their own.
# make_work_folder NAME: $work is a new folder /tmp/quorvel-NAME.XXXXXX;
# when the test ends, however it ends, each process in the pids array and
# the one in $pid (either may stay empty) is killed and the folder is
# removed. fail MESSAGE: says why the test failed and ends it.
make_work_folder() {
  work=$(mktemp -d "/tmp/quorvel-$1.XXXXXX")
  pids=()
  pid=
  trap end_work_folder EXIT
}
end_work_folder() {
  local each
  for each in "${pids[@]}" $pid; do kill "$each" 2>/dev/null || true; done
  rm -rf "$work"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
