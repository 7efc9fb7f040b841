#!/usr/bin/env bash
# tools/package.sh on a system without dpkg-buildpackage (an empty PATH):
# it stops with status 1, builds nothing, and names make install instead.
#   elsewhere_test.sh SOURCE_DIR
set -euo pipefail
source=$1
# shellcheck source=tests/install/test_support.sh
source "$source/tests/install/test_support.sh"
scratch_dir work
bash=$(command -v bash)
status=0
said=$(PATH=$work/empty "$bash" "$source/tools/package.sh" "$source" "$work/out" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "package.sh ended with status $status, not 1"
grep -q 'builds a Debian package' <<<"$said" || fail "package.sh does not say what it builds: $said"
grep -q 'make install PREFIX=' <<<"$said" || fail "package.sh does not name make install: $said"
[ ! -e "$work/out" ] || fail "package.sh made $work/out"
exit $failed
