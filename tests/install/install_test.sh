#!/usr/bin/env bash
# cmake --install --strip into a temporary DESTDIR: exactly the program and
# its helper programs (stripped), its manual page (naming the folders under this prefix), the
# sample data, the notes with their screenshots and licence, and the shell
# completions land where they belong, the installed program answers
# --version and --help on its own and finds its web server for serve --help, and uninstalling from the manifest takes
# away those files and directories and nothing else.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION CHECK_TREE_PATHS(yes|no)
set -euo pipefail
build=$1 source=$2 version=$3 check_tree_paths=$4
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"

scratch_dir dest
# A prefix no real installation uses, so that a fault in the uninstall can
# never reach an installed copy outside the DESTDIR.
prefix=/opt/zephsearch-install-test
root=$dest$prefix

# As `make install` does it.
DESTDIR=$dest bash "$source/tools/install.sh" "$build" "$prefix" --strip >/dev/null

helpers=(libexec/zephsearch/zephsearch-serve libexec/zephsearch/zephsearch-screens)
expected=(bin/zephsearch "${helpers[@]}" share/man/man1/zephsearch.1 share/doc/zephsearch/README.md
  share/doc/zephsearch/LICENSE share/bash-completion/completions/zephsearch
  share/zsh/site-functions/_zephsearch share/zephsearch/install_manifest.txt
  lib/systemd/system/zephsearch-serve.service lib/systemd/system/zephsearch-serve.socket)
for sample in "$source"/data/sample/*; do
  expected+=("share/zephsearch/sample/$(basename "$sample")")
done
for picture in "$source"/docs/screenshots/*.png; do
  expected+=("share/doc/zephsearch/docs/screenshots/$(basename "$picture")")
done
want=$(printf "${prefix#/}/%s\n" "${expected[@]}" | sort)
have=$(cd "$dest" && find . ! -type d | sed 's|^\./||' | sort)
[ "$want" = "$have" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$have"))"

same() {
  cmp -s "$1" "$2" || fail "$2 is not a copy of $1"
}
same "$source/README.md" "$root/share/doc/zephsearch/README.md"
same "$source/LICENSE" "$root/share/doc/zephsearch/LICENSE"
same "$source/completions/zephsearch.bash" "$root/share/bash-completion/completions/zephsearch"
# Every picture the installed README links to is there beside it.
for link in $(grep -o '](docs/screenshots/[^)]*)' "$source/README.md" | sed 's/^](//; s/)$//'); do
  [ -f "$root/share/doc/zephsearch/$link" ] || fail "the installed README links to $link, not installed"
done
# The manual page names the sample data and the notes under this prefix.
page=$root/share/man/man1/zephsearch.1
for path in "$prefix/share/zephsearch/sample/" "$prefix/share/doc/zephsearch/README.md"; do
  grep -qF "$path" "$page" || fail "the manual page does not name $path"
done
! grep -n '@[A-Z_]*@\|/usr/local' "$page" >&2 || fail "the manual page holds the lines above"
for sample in "$source"/data/sample/*; do
  same "$sample" "$root/share/zephsearch/sample/$(basename "$sample")"
done

program=$root/bin/zephsearch
for installed in "$program" "${helpers[@]/#/$root/}"; do
  [ -x "$installed" ] || fail "$installed is not executable"
  if readelf -S "$installed" | grep -q '\.debug_\|\.symtab'; then
    fail "the installed $installed is not stripped"
  fi
done
answer=$(cd "$dest" && "$program" --version) || fail "--version ended with status $?"
[ "$(head -n 1 <<<"$answer")" = "zephsearch $version" ] ||
  fail "--version says '$answer', not 'zephsearch $version' first"
# The copyright line is LICENSE's own.
copyright=$(grep -m1 '^Copyright' "$source/LICENSE")
grep -qxF "$copyright" <<<"$answer" || fail "--version does not say '$copyright'"
grep -q '^License MIT' <<<"$answer" || fail "--version names no licence: $answer"
usage=$(cd "$dest" && "$program" --help) || fail "--help ended with status $?"
for command in search export import; do
  grep -q "zephsearch $command " <<<"$usage" || fail "--help does not list '$command'"
done
# The web server is a program of its own, found beside the installed one.
serve_help=$(cd "$dest" && "$program" serve --help) || fail "serve --help ended with status $?"
grep -q '^usage: zephsearch serve ' <<<"$serve_help" || fail "serve --help says '$serve_help'"

# Nothing of the build or source tree is needed: no library search path
# into them, and (debugging information aside) no path of theirs inside.
for installed in "$program" "${helpers[@]/#/$root/}"; do
  if readelf -d "$installed" | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$source"; then
    fail "$installed looks for libraries in the build tree: $(readelf -d "$installed" | grep PATH)"
  fi
  if [ "$check_tree_paths" = yes ]; then
    strip -o "$dest/stripped" "$installed"
    for tree in "$build" "$source"; do
      ! grep -qaF "$tree" "$dest/stripped" || fail "$installed holds the path $tree"
    done
    rm "$dest/stripped"
  fi
done

# Uninstalling: the files go, and so do the program's own directories once
# empty; directories the program shares with others (bin, man1) stay.
DESTDIR=$dest bash "$source/tools/uninstall.sh" "$prefix" >/dev/null
left=$(cd "$dest" && find . ! -type d)
[ -z "$left" ] || fail "uninstall left files: $left"
for gone in share/zephsearch share/doc/zephsearch libexec/zephsearch; do
  [ ! -e "$root/$gone" ] || fail "uninstall left $prefix/$gone"
done
for kept in bin share/man/man1 share/doc; do
  [ -d "$root/$kept" ] || fail "uninstall removed $prefix/$kept"
done
exit $failed
