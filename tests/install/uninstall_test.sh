#!/usr/bin/env bash
# Two installs under two prefixes (as `make install PREFIX=...` makes them):
# uninstalling one removes exactly its files and leaves the other whole,
# whichever was installed last; asking again, or under a prefix or DESTDIR
# where nothing is installed, says so and removes nothing; a manifest that
# names a file outside its prefix does not get that file removed; an install
# under / is removed as well.
#   uninstall_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"

scratch_dir dest
first=/opt/zephsearch-uninstall-first
second=/opt/zephsearch-uninstall-second
install() { DESTDIR=$dest bash "$source/tools/install.sh" "$build" "$1" >/dev/null; }
uninstall() { DESTDIR=${2-$dest} bash "$source/tools/uninstall.sh" "$1"; }
files() { (cd "$dest" && find ".$1" ! -type d 2>/dev/null | sort); }

install "$first"
install "$second"
first_files=$(files "$first")
second_files=$(files "$second")
[ -n "$first_files" ] && [ "${first_files//first/second}" = "$second_files" ] ||
  fail "the two installs differ:"$'\n'"$(diff <(echo "$first_files") <(echo "$second_files"))"

# The first, though the second was installed last.
uninstall "$first" >/dev/null || fail "uninstalling $first ended with status $?"
[ -z "$(files "$first")" ] || fail "files of $first left: $(files "$first")"
[ ! -e "$dest$first/share/zephsearch" ] || fail "$first/share/zephsearch left"
[ "$(files "$second")" = "$second_files" ] || fail "uninstalling $first changed $second"

# Nothing left to remove there, nor under a prefix or DESTDIR never used.
for where in "$first $dest" "/opt/zephsearch-never $dest" "$second $dest/elsewhere"; do
  read -r prefix root <<<"$where"
  status=0
  said=$(uninstall "$prefix" "$root" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "uninstalling $root$prefix again ended with status $status, not 1"
  grep -q '^Nothing to uninstall' <<<"$said" || fail "uninstalling $root$prefix says: $said"
done
[ "$(files "$second")" = "$second_files" ] || fail "the uninstalls of nothing changed $second"

# A listed path outside the prefix stays where it is.
outside=$dest/opt/not-zephsearch/keep
mkdir -p "$(dirname "$outside")" && touch "$outside"
echo "/opt/not-zephsearch/keep" >>"$dest$second/share/zephsearch/install_manifest.txt"
echo "$second/../not-zephsearch/keep" >>"$dest$second/share/zephsearch/install_manifest.txt"
said=$(uninstall "$second" 2>&1) || fail "uninstalling $second ended with status $?"
[ -z "$(files "$second")" ] || fail "files of $second left: $(files "$second")"
[ -e "$outside" ] || fail "uninstalling $second removed a file outside it"
grep -q "Left alone (not under $second): /opt/not-zephsearch/keep" <<<"$said" ||
  fail "the path outside the prefix is not named: $said"

# PREFIX=/ (as into a staging tree): its files go, and the uninstall ends.
scratch_dir staged
DESTDIR=$staged bash "$source/tools/install.sh" "$build" / >/dev/null
DESTDIR=$staged timeout 60 bash "$source/tools/uninstall.sh" / >/dev/null ||
  fail "uninstalling / ended with status $?"
left=$(cd "$staged" && find . ! -type d)
[ -z "$left" ] || fail "files of / left: $left"
exit $failed
