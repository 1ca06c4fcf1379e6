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
# The processes are waited for (a second each at most, then killed outright)
# before the folder goes: one still ending writes into it (quorvel-send its
# last log line), and rm then finds the folder not empty. What they started
# themselves (a terminal's command) may end a little later still, so the
# removal is tried again for a while.
end_work_folder() {
  local each _
  for each in "${pids[@]}" $pid; do kill "$each" 2>/dev/null || true; done
  for each in "${pids[@]}" $pid; do
    for _ in $(seq 10); do kill -0 "$each" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$each" 2>/dev/null || true
    wait "$each" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$work"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
