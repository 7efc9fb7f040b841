#!/usr/bin/env bash
# The installed systemd units as systemd reads them: `systemd-analyze
# verify` says nothing of either, and `systemd-analyze security` rates the
# service's exposure at most MOST_EXPOSURE (0 for a unit that can do
# nothing, 10 for one that can do everything).  Installed under a scratch
# prefix, so that the program the service runs and its manual page are
# there to be found.  Status 77 (skipped) without systemd-analyze.
#   systemd_units_analyze_test.sh BUILD_DIR MOST_EXPOSURE
set -euo pipefail
build=$1 most=$2
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed (Debian's systemd): the units are not checked"
  exit 77
fi

scratch_dir prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
units=$prefix/lib/systemd/system
service=$units/zephsearch-serve.service

# verify looks up the units' Documentation= with man.
said=$(cd "$prefix" && MANPATH=$prefix/share/man systemd-analyze verify \
  "$units/zephsearch-serve.socket" "$service" 2>&1) || fail "systemd-analyze verify failed"
[ -z "$said" ] || fail "systemd-analyze verify says:"$'\n'"$said"

report=$(systemd-analyze security --offline=true "$service" 2>&1) ||
  fail "systemd-analyze security failed:"$'\n'"$report"
exposure=$(sed -n 's/.*Overall exposure level for zephsearch-serve\.service: \([0-9.]*\).*/\1/p' \
  <<<"$report")
if [ -z "$exposure" ]; then
  fail "systemd-analyze security gives no exposure:"$'\n'"$report"
elif awk -v exposure="$exposure" -v most="$most" 'BEGIN { exit !(exposure > most) }'; then
  fail "the service's exposure is $exposure, over $most:"$'\n'"$(grep '✗' <<<"$report")"
else
  echo "exposure of zephsearch-serve.service: $exposure (at most $most)"
fi
exit $failed
