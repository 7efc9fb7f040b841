#!/usr/bin/env bash
# Where the install puts the systemd units of `zephsearch serve`, by the
# prefix: PREFIX/lib/systemd/system, with nothing written outside a prefix
# such as /usr/local; for /usr the system's unit directory (as `pkg-config
# systemd` names it); ZEPH_SYSTEMD_UNIT_DIR wherever it was set.  The
# service names the program installed under that prefix, and `make
# uninstall` takes the units away again.
#   systemd_units_install_test.sh BUILD_DIR SOURCE_DIR ZEPH_SYSTEMD_UNIT_DIR
set -euo pipefail
build=$1 source=$2 configured=$3
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"

system_units=$(pkg-config systemd --variable=systemdsystemunitdir 2>/dev/null || true)
units=(zephsearch-serve.service zephsearch-serve.socket)

for prefix in /usr/local /usr /opt/zephsearch-units-test; do
  scratch_dir dest
  DESTDIR=$dest bash "$source/tools/install.sh" "$build" "$prefix" >/dev/null
  if [ -n "$configured" ]; then
    want=$configured
  elif [ "$prefix" = /usr ] && [ -n "$system_units" ]; then
    want=$system_units
  else
    want=$prefix/lib/systemd/system
  fi
  for unit in "${units[@]}"; do
    [ -f "$dest$want/$unit" ] || fail "$prefix: $unit is not in $want"
  done
  service=$dest$want/zephsearch-serve.service
  if [ -f "$service" ]; then
    grep -qxF "ExecStart=$prefix/bin/zephsearch serve" "$service" ||
      fail "$prefix: the service does not run $prefix/bin/zephsearch: $(grep ExecStart "$service")"
    ! grep -n '@[A-Z_]*@' "$service" >&2 || fail "$prefix: the service holds the lines above"
  fi
  cmp -s "$source/systemd/zephsearch-serve.socket" "$dest$want/zephsearch-serve.socket" ||
    fail "$prefix: the installed socket unit is not a copy of systemd/zephsearch-serve.socket"
  # Nothing outside the prefix, unless the units were sent there.
  if [ "$prefix" != /usr ] && [ -z "$configured" ]; then
    outside=$(cd "$dest" && find . ! -type d ! -path ".$prefix/*")
    [ -z "$outside" ] || fail "$prefix: installed outside the prefix: $outside"
  fi
  DESTDIR=$dest bash "$source/tools/uninstall.sh" "$prefix" >/dev/null 2>&1
  left=$(cd "$dest" && find . ! -type d)
  [ -z "$left" ] || fail "$prefix: uninstall left files: $left"
done

# A program path the service's command line cannot hold is refused at
# install, not written into a unit that would run something else.
scratch_dir dest
if message=$(DESTDIR=$dest cmake --install "$build" --prefix "/opt/zeph search" 2>&1); then
  fail "an install under '/opt/zeph search' went through"
else
  grep -qF "The service unit cannot name the program at '/opt/zeph search/bin/zephsearch'" \
    <<<"$(tr -s ' \n' '  ' <<<"$message")" || fail "no clear refusal of '/opt/zeph search': $message"
  installed=$(cd "$dest" && find . ! -type d)
  [ -z "$installed" ] || fail "the refused install installed: $installed"
fi
exit $failed
