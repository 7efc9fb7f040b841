# shellcheck shell=bash
# Sourced by bench/cli_bench.sh and bench/web_bench.sh: the ratio of two
# figures and the rows that hold one to its target.

# ratio A B: A / B as "0.42x".
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }

# target_row WHAT FIGURES RATIO at-least|at-most TARGET: one row, the ratio
# held to the target, "ok" or "OVER" at its end.
target_row() {
  local verdict
  verdict=$(awk -v r="${3%x}" -v how="$4" -v t="${5%x}" \
    'BEGIN { print ((how == "at-least" ? r >= t : r <= t) ? "ok" : "OVER") }')
  printf '  %-56s %-22s %7s  %-8s %-5s %s\n' "$1" "$2" "$3" "${4/-/ }" "$5" "$verdict"
}

# not_served_row WHAT REASON: a row whose figure could not be measured.
not_served_row() { printf '  %-56s %s\n' "$1" "$2"; }
