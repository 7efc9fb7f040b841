#!/usr/bin/env bash
# The Debian package as `make package` builds it: lintian finds no error in
# it, it holds the program, the manual page, the sample data, the notes and
# the completions, and the program unpacked from it (dpkg -x into a
# temporary root) answers --version and --help and finds on the installed
# sample what the program of the build tree finds on the shipped one.
# Status 77 (skipped) on a system without dpkg.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed (not a Debian system): package test skipped"
  exit 77
fi
for tool in cpack lintian dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is not installed (tools/setup.sh installs it)" >&2
    exit 1
  }
done
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"

scratch_dir work
status=0
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/cpack.log" >&2
  fail "cpack ended with status $status"
  exit 1
fi
debs=("$work"/out/zephsearch_"$version"_*.deb)
[ -f "${debs[0]}" ] || { fail "no zephsearch_${version}_*.deb: $(ls "$work/out")"; exit 1; }
deb=${debs[0]}

# lintian prints a line per tag; --fail-on error gives status 2 on an error.
tags=$(lintian --fail-on error "$deb" 2>/dev/null) || fail "lintian finds errors:"$'\n'"$tags"
[ -z "$tags" ] || echo "lintian says:"$'\n'"$tags"

listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for path in /usr/bin/zephsearch /usr/share/man/man1/zephsearch.1.gz \
  /usr/share/zephsearch/sample/ZKRDB.DAT /usr/share/zephsearch/sample/Infotxt.DAT \
  /usr/share/doc/zephsearch/README.md /usr/share/doc/zephsearch/copyright \
  /usr/share/doc/zephsearch/changelog.gz /usr/share/doc/zephsearch/docs/screenshots/main-menu.png \
  /usr/share/bash-completion/completions/zephsearch /usr/share/zsh/vendor-completions/_zephsearch; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done
! grep -q 'install_manifest' <<<"$listing" || fail "the package holds an install manifest"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw' || fail "the package does not depend on ncursesw"
# The HTTP server of `zephsearch serve`.
dpkg-deb -f "$deb" Depends | grep -q 'libmicrohttpd' || fail "the package does not depend on libmicrohttpd"
dpkg-deb -f "$deb" Recommends | grep -q "ncurses-term" || fail "the package does not recommend ncurses-term"

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/zephsearch
cmp -s "$source/LICENSE" "$root/usr/share/doc/zephsearch/copyright" ||
  fail "the package's copyright file is not LICENSE"
zcat "$root/usr/share/man/man1/zephsearch.1.gz" | grep -qF /usr/share/zephsearch/sample/ ||
  fail "the packaged manual page does not name /usr/share/zephsearch/sample/"

answer=$(cd "$work" && "$program" --version) || fail "--version ended with status $?"
[ "$(head -n 1 <<<"$answer")" = "zephsearch $version" ] || fail "--version says '$answer'"
grep -qxF "$(grep -m1 '^Copyright' "$source/LICENSE")" <<<"$answer" ||
  fail "--version does not name the copyright of LICENSE: $answer"
usage=$(cd "$work" && "$program" --help) || fail "--help ended with status $?"
grep -q '^usage: zephsearch' <<<"$usage" || fail "--help says: $usage"

# A search on a copy of the installed sample, as a user would run it.
mkdir "$work/mine" "$work/shipped"
cp "$root"/usr/share/zephsearch/sample/* "$work/mine/"
cp "$source"/data/sample/* "$work/shipped/"
found=$(cd "$work/mine" && "$program" search colo) || fail "search ended with status $?"
expected=$(cd "$work/shipped" && "$build/zephsearch" search colo)
[ -n "$found" ] || fail "the search on the installed sample found nothing"
[ "$found" = "$expected" ] || fail "the packaged program finds other entries than the built one"
exit $failed
