#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR: exactly the program, its manual
# page, the sample data and the notes land where they belong, the installed
# program answers --version and --help on its own, and uninstalling from the
# manifest takes away those files and directories and nothing else.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION CHECK_TREE_PATHS(yes|no)
set -euo pipefail
build=$1 source=$2 version=$3 check_tree_paths=$4
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
# A prefix no real installation uses, so that a fault in the uninstall can
# never reach an installed copy outside the DESTDIR.
prefix=/opt/zephsearch-install-test
root=$dest$prefix

# A component of its own keeps the install_manifest.txt of a real
# `make install` in the build tree untouched (every rule has the default
# component).
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
manifest=$build/install_manifest_Unspecified.txt

expected=(bin/zephsearch share/man/man1/zephsearch.1 share/doc/zephsearch/README.md)
for sample in "$source"/data/sample/*; do
  expected+=("share/zephsearch/sample/$(basename "$sample")")
done
want=$(printf "${prefix#/}/%s\n" "${expected[@]}" | sort)
have=$(cd "$dest" && find . ! -type d | sed 's|^\./||' | sort)
[ "$want" = "$have" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$have"))"

same() {
  cmp -s "$1" "$2" || fail "$2 is not a copy of $1"
}
same "$source/man/zephsearch.1" "$root/share/man/man1/zephsearch.1"
same "$source/README.md" "$root/share/doc/zephsearch/README.md"
for sample in "$source"/data/sample/*; do
  same "$sample" "$root/share/zephsearch/sample/$(basename "$sample")"
done

program=$root/bin/zephsearch
[ -x "$program" ] || fail "$program is not executable"
answer=$(cd "$dest" && "$program" --version) || fail "--version ended with status $?"
[ "$answer" = "zephsearch $version" ] || fail "--version says '$answer', not 'zephsearch $version'"
usage=$(cd "$dest" && "$program" --help) || fail "--help ended with status $?"
for command in search export import; do
  grep -q "zephsearch $command " <<<"$usage" || fail "--help does not list '$command'"
done

# Nothing of the build or source tree is needed: no library search path
# into them, and (debugging information aside) no path of theirs inside.
if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$source"; then
  fail "the program looks for libraries in the build tree: $(readelf -d "$program" | grep PATH)"
fi
if [ "$check_tree_paths" = yes ]; then
  strip -o "$dest/stripped" "$program"
  for tree in "$build" "$source"; do
    ! grep -qaF "$tree" "$dest/stripped" || fail "the program holds the path $tree"
  done
  rm "$dest/stripped"
fi

# Uninstalling: the files go, and so do the program's own directories once
# empty; directories the program shares with others (bin, man1) stay.
DESTDIR=$dest bash "$source/tools/uninstall.sh" "$manifest" >/dev/null
left=$(cd "$dest" && find . ! -type d)
[ -z "$left" ] || fail "uninstall left files: $left"
for gone in share/zephsearch share/doc/zephsearch; do
  [ ! -e "$root/$gone" ] || fail "uninstall left $prefix/$gone"
done
for kept in bin share/man/man1 share/doc; do
  [ -d "$root/$kept" ] || fail "uninstall removed $prefix/$kept"
done
exit $failed
