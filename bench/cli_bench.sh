#!/usr/bin/env bash
# Times the command-line search as whole processes on a generated database
# of 32,767 entries (6.2 MB), beside the tools a user would compare it with,
# all in the same run, and prints the ratios:
#   - `zephsearch search --count` for a string that matches nothing and for
#     "ZK" (every entry) against `grep -c -i -F QXZQXZ` (a full scan) and
#     `cat` of the file (targets: at most grep's time, at most 2x cat's);
#   - printing every entry (`zephsearch search ZK`) against
#     `iconv -f CP437 -t UTF-8` of the file (target: at most 2x);
#   - `zephsearch search --count colo` against ripgrep's `rg -c -i -F colo`
#     on the same file (target: at most 0.7x), in CLI_BENCH_ROUNDS rounds
#     (5) of a fifth of the runs each, the two taking turns so that the
#     machine's drift touches both alike: the median of the rounds' ratios,
#     printed with its target and "ok" or "OVER".
# Every output goes to /dev/null.  A measurement, not a test: it prints the
# figures and fails only when a command gives a wrong answer.
#
# Usage: bench/cli_bench.sh [build directory]   (default: build)
# Needs zephsearch and tools/zeph_make_sample in the build directory, and
# hyperfine (tools/setup.sh bench installs it, and ripgrep); without
# hyperfine a timing loop of its own is used, without ripgrep its row is
# left out.  CLI_BENCH_RUNS sets the runs of each (300).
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
rounds=${CLI_BENCH_ROUNDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_rows.sh
source "$here/bench_rows.sh"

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

# median_times RUNS COMMAND...: the median time of each command in
# milliseconds, one a line; $how says how they were taken.
median_times() {
  local n=$1
  shift
  if command -v hyperfine >/dev/null 2>&1; then
    how="hyperfine, median of $n runs"
    # Its warnings of outliers are left unsaid, its faults not.
    hyperfine -N -i --style none --warmup 20 --runs "$n" --output null \
      --export-csv times.csv "$@" >/dev/null 2>hyperfine.err || {
      cat hyperfine.err >&2
      return 1
    }
    # command,mean,stddev,median,user,system,min,max (seconds)
    awk -F, 'NR > 1 { printf "%.3f\n", $4 * 1000 }' times.csv
  else
    how="a loop of $n runs each (no hyperfine), mean"
    local c start end i
    for c in "$@"; do
      start=$(date +%s%N)
      for ((i = 0; i < n; i++)); do $c >/dev/null || true; done
      end=$(date +%s%N)
      awk -v ns=$((end - start)) -v n="$n" 'BEGIN { printf "%.3f\n", ns / n / 1e6 }'
    done
  fi
}
median_times "$runs" "${commands[@]}" >medians
read -r -d '' none count grep cat print iconv <medians || true

echo "Command-line search of 32,767 entries (6.2 MB), $how:"
printf '  %-36s %8s ms  %s %s, %s %s\n' \
  "search --count QXZQXZ (nothing)" "$none" "$(ratio "$none" "$grep")" grep "$(ratio "$none" "$cat")" cat \
  "search --count ZK (every entry)" "$count" "$(ratio "$count" "$grep")" grep "$(ratio "$count" "$cat")" cat
printf '  %-36s %8s ms\n' "grep -c -i -F QXZQXZ" "$grep" "cat" "$cat"
printf '  %-36s %8s ms  %s %s\n' "search ZK (every entry printed)" "$print" "$(ratio "$print" "$iconv")" iconv
printf '  %-36s %8s ms\n' "iconv -f CP437 -t UTF-8" "$iconv"
echo "  targets: --count at most 1x grep and 2x cat; printing at most 2x iconv"

if ! command -v rg >/dev/null 2>&1; then
  echo "cli_bench: no rg (tools/setup.sh bench installs ripgrep): its row is left out" >&2
  exit 0
fi
colo=$("$zeph" search --count colo || true)
if ! [ "${colo:-0}" -gt 0 ] 2>/dev/null; then
  echo "cli_bench: '$zeph search --count colo' gave '$colo', not the entries holding colo" >&2
  exit 1
fi
rg -c -i -F colo ZKRDB.DAT >/dev/null || {
  echo "cli_bench: rg found no colo in ZKRDB.DAT" >&2
  exit 1
}
# The rounds: in each, both commands timed, the one first that went second
# in the round before.
pair=("$zeph search --count colo" "rg -c -i -F colo ZKRDB.DAT")
per_round=$(((runs + rounds - 1) / rounds))
results=
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then
    median_times "$per_round" "${pair[@]}" >medians
    read -r -d '' zeph_ms rg_ms <medians || true
  else
    median_times "$per_round" "${pair[1]}" "${pair[0]}" >medians
    read -r -d '' rg_ms zeph_ms <medians || true
  fi
  results+="$(ratio "$zeph_ms" "$rg_ms") $zeph_ms $rg_ms"$'\n'
done
# The round of the median ratio.
read -r colo_ratio zeph_ms rg_ms < <(sort -n <<<"${results%$'\n'}" | sed -n "$(((rounds + 1) / 2))p")
echo "Against ripgrep, $colo entries ($rounds rounds of $how, taking turns; the round of the median ratio):"
target_row "search --count colo / rg -c -i -F colo" "$zeph_ms / $rg_ms ms" "$colo_ratio" at-most 0.7x
