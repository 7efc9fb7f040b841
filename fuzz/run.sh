#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each for a bounded time.
#   fuzz/run.sh BUILD_DIR [SECONDS [TARGET...]]
# SECONDS per target (default 60); the targets are the names of
# fuzz/*_fuzz.cpp (default all of them).  FUZZ_PARALLEL targets run at once
# (default 4).  Each starts from its seeds in fuzz/corpus/<target>/ and keeps
# the new inputs it finds in BUILD_DIR/corpus/<target>/, so a later run goes
# on from there.  An input that breaks a check is written to
# BUILD_DIR/findings/ and the run fails, naming it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS [TARGET...]]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
parallel=${FUZZ_PARALLEL:-4}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

mkdir -p "$build/findings" "$build/logs"
run_one() {
  local name=$1
  local binary=$build/fuzz/zeph_fuzz_$name
  if [ ! -x "$binary" ]; then
    echo "no fuzz program at $binary" >"$build/logs/$name.log"
    return 1
  fi
  mkdir -p "$build/corpus/$name"
  # -timeout: an input that takes more than 10 s counts as a hang.
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" \
    "$build/corpus/$name" "$here/corpus/$name" >"$build/logs/$name.log" 2>&1
}

failed=()
pids=()
names=()
finish() {  # waits for the oldest run still going
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
      grep -o '[0-9]*$') inputs tried, nothing found"
  else
    failed+=("$name")
    echo "$name: FAILED (log: $build/logs/$name.log)"
    grep -E 'check failed|ERROR|runtime error|Test unit written|^SUMMARY|no fuzz program' \
      "$build/logs/$name.log" | head -20 || tail -20 "$build/logs/$name.log"
  fi
}
echo "Fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
for name in "${targets[@]}"; do
  [ ${#pids[@]} -ge "$parallel" ] && finish
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
while [ ${#pids[@]} -gt 0 ]; do finish; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
