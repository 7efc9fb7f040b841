#!/usr/bin/env bash
# The Debian package as tools/package.sh built it (in OUT_DIR): lintian
# --pedantic finds nothing that debian/ does not override with a reason; the
# program is hardened (hardening-check) and blhc finds no flag missing in the
# build's log; the package holds exactly the program, the manual page (every
# path it names under /usr being in the package), the sample data, the
# notes, the copyright, the completions and the service's units, in the
# places Debian's tools look, with no path of the build in any of them; it
# depends on the shared C++ runtime; its Build-Depends name every package
# the program's build needs (tools/setup.sh); and unpacked with dpkg -x its
# program finds on its sample what the build tree's program finds on the
# shipped one.
#   package_test.sh OUT_DIR SOURCE_DIR BUILT_PROGRAM
set -euo pipefail
out=$1 source=$2 built=$3
# shellcheck source=tests/install/test_support.sh
source "$source/tests/install/test_support.sh"
for tool in lintian hardening-check blhc; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is not installed (tools/setup.sh package installs it)" >&2
    exit 1
  }
done
version=$(cd "$source" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=$out/zephsearch_${version}_$arch.deb
[ -f "$deb" ] || { fail "no $deb (the build test makes it)"; exit 1; }
tree=$out/zephsearch-$upstream

# Overridden tags are not shown: any line is a finding.
tags=$(lintian --pedantic -I -E "$out/zephsearch_$version.dsc" "$out/zephsearch_${version}_$arch.changes" 2>/dev/null) ||
  fail "lintian ended with status $?"
[ -z "$tags" ] || fail "lintian finds:"$'\n'"$tags"

blhc_says=$(blhc "$out/zephsearch_${version}_$arch.build" 2>&1) || fail "blhc finds:"$'\n'"$blhc_says"
# A log without the compiler's lines would pass blhc without showing a flag.
grep -q ' -D_FORTIFY_SOURCE=2 .*-c .*/src/main.cpp' "$out/zephsearch_${version}_$arch.build" ||
  fail "the build log does not show the compiler's lines with the hardening flags"

scratch_dir work
root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/zephsearch
# zephsearch and the helpers it runs in its place.
programs=("$program" "$root"/usr/libexec/zephsearch/zephsearch-serve
  "$root"/usr/libexec/zephsearch/zephsearch-screens)
for each in "${programs[@]}"; do
  # (Its status also counts the checks dpkg-buildflags of bookworm has no
  # flag for: stack clash protection and control flow integrity.)
  checks=$(hardening-check "$each" || true)
  for check in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $check: yes" <<<"$checks" ||
      fail "hardening-check of ${each#"$root"}: $(grep "$check" <<<"$checks")"
  done
done

# The files, exactly.
expected=(usr/bin/zephsearch usr/libexec/zephsearch/zephsearch-serve
  usr/libexec/zephsearch/zephsearch-screens usr/share/man/man1/zephsearch.1.gz
  usr/share/doc/zephsearch/README.md.gz usr/share/doc/zephsearch/copyright
  usr/share/doc/zephsearch/changelog.Debian.gz
  usr/share/bash-completion/completions/zephsearch usr/share/zsh/vendor-completions/_zephsearch
  usr/share/lintian/overrides/zephsearch)
for sample in "$source"/data/sample/*; do expected+=("usr/share/zephsearch/sample/$(basename "$sample")"); done
for picture in "$source"/docs/screenshots/*.png; do
  expected+=("usr/share/doc/zephsearch/docs/screenshots/$(basename "$picture")")
done
# The service's units, where Debian's systemd reads a package's.
expected+=(lib/systemd/system/zephsearch-serve.service lib/systemd/system/zephsearch-serve.socket)
want=$(printf '%s\n' "${expected[@]}" | sort)
have=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
[ "$want" = "$have" ] || fail "the package's files differ:"$'\n'"$(diff <(echo "$want") <(echo "$have"))"
# Installed, not enabled nor started: the postinst starts nothing, and
# enables a unit again only where the keeper had enabled it (an upgrade).
dpkg-deb -e "$deb" "$work/control"
if [ -f "$work/control/postinst" ]; then
  ! grep -n 'deb-systemd-invoke\|systemctl' "$work/control/postinst" >&2 ||
    fail "the postinst starts a unit (the lines above)"
  ! awk '/was-enabled/ { kept = 1; next } /deb-systemd-helper enable/ && !kept { print; found = 1 }
    /^[[:space:]]*fi$/ { kept = 0 } END { exit !found }' "$work/control/postinst" >&2 ||
    fail "the postinst enables a unit the keeper had not enabled (the lines above)"
fi

# The C++ runtime as every Debian package has it: shared, a dependency.
for each in "${programs[@]}"; do
  readelf -d "$each" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
    fail "${each#"$root"} does not link libstdc++.so.6"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libstdc++6 libncursesw6 libmicrohttpd12 libcsv3; do
  grep -q "\\b$library\\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
grep -q ncurses-term <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "the package does not recommend ncurses-term"
# Every Debian package the program's build needs, but those of build-essential.
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z][^:]*:/p' "$source/debian/control" | sed '$d')
for package in $(bash "$source/tools/setup.sh" --debian-packages program); do
  case "$package" in g++ | make) continue ;; esac
  grep -q "\\b$package\\b" <<<"$build_depends" || fail "Build-Depends lacks $package"
done

# debian/copyright's Expat text is LICENSE's.
licence=$(sed -n '/^Permission/,$p' "$source/LICENSE" | tr -s ' \n' ' ')
# (The stand-alone License paragraph, the last: the licence's text indented.)
copyright=$(tac "$root/usr/share/doc/zephsearch/copyright" | sed '/^License: Expat$/q' | tac | sed '1d' |
  sed 's/^ \.$//; s/^ //' | tr -s ' \n' ' ')
[ "$licence" = "$copyright" ] || fail "debian/copyright's Expat text is not LICENSE's"

# The gzip files carry no name and no date (gzip -n).
for gz in $(cd "$root" && find . -name '*.gz'); do
  [ "$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz carries a name or a date"
done
# No path of the build, in the package or its debugging symbols.
dbgsym=$out/zephsearch-dbgsym_${version}_$arch.deb
[ ! -f "$dbgsym" ] || dpkg -x "$dbgsym" "$work/dbgsym"
found=$(grep -rlF "$tree" "$root" "$work/dbgsym" 2>/dev/null; for gz in $(find "$root" -name '*.gz'); do
  zcat "$gz" | grep -qF "$tree" && echo "$gz"; done) || true
[ -z "$found" ] || fail "these files hold the path of the build, $tree:"$'\n'"$found"

# The manual page names the installed places, each of them in the package.
page=$(zcat "$root/usr/share/man/man1/zephsearch.1.gz")
grep -qF /usr/share/zephsearch/sample/ <<<"$page" || fail "the manual page does not name /usr/share/zephsearch/sample/"
for path in $(grep -o '/usr/share/[^ ]*' <<<"$page" | sed 's/\\.*$//; s|/\*$||; s|/$||' | sort -u); do
  [ -e "$root$path" ] || fail "the manual page names $path, which the package does not hold"
done

# A search on the unpacked sample, and the same answer as the build tree's
# program gives on the shipped one.
sh "$source/debian/tests/search-installed-sample" "$program" "$root/usr/share/zephsearch/sample" ||
  fail "the search on the unpacked sample failed"
mkdir "$work/mine" "$work/shipped"
cp "$root"/usr/share/zephsearch/sample/* "$work/mine/"
cp "$source"/data/sample/* "$work/shipped/"
found=$(cd "$work/mine" && "$program" search colo) || fail "search ended with status $?"
expected_found=$(cd "$work/shipped" && "$built" search colo)
[ "$found" = "$expected_found" ] || fail "the packaged program finds other entries than the built one"
exit $failed
