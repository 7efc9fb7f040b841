#!/usr/bin/env bash
# Times the command-line search as whole processes on a generated database
# of 32,767 entries (6.2 MB), beside the tools a user would compare it with,
# all in the same run, and prints the ratios:
#   - `zephsearch search --count` for a string that matches nothing and for
#     "ZK" (every entry) against `grep -c -i -F QXZQXZ` (a full scan) and
#     `cat` of the file (targets: at most grep's time, at most 2x cat's);
#   - printing every entry (`zephsearch search ZK`) against
#     `iconv -f CP437 -t UTF-8` of the file (target: at most 2x).
# Every output goes to /dev/null.  A measurement, not a test: it prints the
# figures and fails only when a command gives a wrong answer.
#
# Usage: bench/cli_bench.sh [build directory]   (default: build)
# Needs zephsearch and tools/zeph_make_sample in the build directory, and
# hyperfine (tools/setup.sh bench installs it); without hyperfine a timing
# loop of its own is used.  CLI_BENCH_RUNS sets the runs of each (300).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
zeph=$build/zephsearch
sample=$build/tools/zeph_make_sample
for tool in "$zeph" "$sample"; do
  if [ ! -x "$tool" ]; then
    echo "no $tool (build it first)" >&2
    exit 1
  fi
done
runs=${CLI_BENCH_RUNS:-300}

work=$(mktemp -d /tmp/zeph-cli-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$sample" --entries 32767 . >/dev/null

# The answers first: a timing of a command that does the wrong thing is
# worth nothing.
check() {
  local expected=$1
  shift
  local got
  got=$("$@" || true)
  if [ "$got" != "$expected" ]; then
    echo "cli_bench: '$*' gave '$got', not '$expected'" >&2
    exit 1
  fi
}
check 0 "$zeph" search --count QXZQXZ
check 32767 "$zeph" search --count ZK
check 0 grep -c -i -F QXZQXZ ZKRDB.DAT
check 32767 sh -c "'$zeph' search ZK | wc -l | tr -d ' '"

commands=(
  "$zeph search --count QXZQXZ"
  "$zeph search --count ZK"
  "grep -c -i -F QXZQXZ ZKRDB.DAT"
  "cat ZKRDB.DAT"
  "$zeph search ZK"
  "iconv -f CP437 -t UTF-8 ZKRDB.DAT"
)

# The median time of each command in milliseconds, one a line.
if command -v hyperfine >/dev/null 2>&1; then
  how="hyperfine, median of $runs runs"
  hyperfine -N -i --style none --warmup 20 --runs "$runs" --output null \
    --export-csv times.csv "${commands[@]}" >/dev/null
  # command,mean,stddev,median,user,system,min,max (seconds)
  times=$(awk -F, 'NR > 1 { printf "%.3f\n", $4 * 1000 }' times.csv)
else
  how="a loop of $runs runs each (no hyperfine), mean"
  times=$(for c in "${commands[@]}"; do
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do $c >/dev/null || true; done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f\n", ns / n / 1e6 }'
  done)
fi
read -r -d '' none count grep cat print iconv <<<"$times" || true

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
echo "Command-line search of 32,767 entries (6.2 MB), $how:"
printf '  %-36s %8s ms  %s %s, %s %s\n' \
  "search --count QXZQXZ (nothing)" "$none" "$(ratio "$none" "$grep")" grep "$(ratio "$none" "$cat")" cat \
  "search --count ZK (every entry)" "$count" "$(ratio "$count" "$grep")" grep "$(ratio "$count" "$cat")" cat
printf '  %-36s %8s ms\n' "grep -c -i -F QXZQXZ" "$grep" "cat" "$cat"
printf '  %-36s %8s ms  %s %s\n' "search ZK (every entry printed)" "$print" "$(ratio "$print" "$iconv")" iconv
printf '  %-36s %8s ms\n' "iconv -f CP437 -t UTF-8" "$iconv"
echo "  targets: --count at most 1x grep and 2x cat; printing at most 2x iconv"
