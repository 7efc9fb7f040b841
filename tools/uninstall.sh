#!/usr/bin/env bash
# `make uninstall`: removes the install under PREFIX (DESTDIR, when set, put
# in front as at the install), exactly the files its manifest lists
# (PREFIX/share/zephsearch/install_manifest.txt, written by install.sh), then
# the program's own directories (those named zephsearch and below them) once
# they are empty.  Directories shared with other programs, such as bin/, are
# left alone, and so is any listed path that is not under PREFIX but the
# service's units.
#   [DESTDIR=DIR] uninstall.sh PREFIX
set -euo pipefail
prefix=${1:?usage: uninstall.sh PREFIX}
# "/opt/x/" is "/opt/x"; "/" stays "/", and `under` is what every path
# under the prefix starts with.
[ "$prefix" = / ] || prefix=${prefix%/}
under=${prefix%/}/
root=${DESTDIR:-}
manifest=$root${under}share/zephsearch/install_manifest.txt
if [ ! -f "$manifest" ]; then
  echo "Nothing to uninstall: no zephsearch is installed under $root$prefix (no $manifest)." >&2
  exit 1
fi

# Read it all first: the manifest is one of the files it lists.
files=()
while IFS= read -r file || [ -n "$file" ]; do files+=("$file"); done <"$manifest"
own_dirs=()
for file in "${files[@]}"; do
  [ -n "$file" ] || continue
  case "$file" in
    */../* | */.. | */./*)
      echo "Left alone (not a plain path under $prefix): $file" >&2
      continue
      ;;
    "$under"*) ;;
    # The service's units, where systemd reads them: for /usr the system's
    # unit directory, which may lie outside it (/lib/systemd/system).
    */systemd/system/zephsearch-serve.service | */systemd/system/zephsearch-serve.socket) ;;
    *)
      echo "Left alone (not under $prefix): $file" >&2
      continue
      ;;
  esac
  if [ -e "$root$file" ] || [ -L "$root$file" ]; then
    rm -f -- "$root$file"
    echo "Removed $root$file"
  fi
  dir=$(dirname -- "$file")
  while [ "$dir" != "$prefix" ] && [ "$dir" != / ]; do
    case "${dir#"$under"}" in
      zephsearch | zephsearch/* | */zephsearch | */zephsearch/*) own_dirs+=("$dir") ;;
    esac
    dir=$(dirname -- "$dir")
  done
done

# Deepest first, so that a directory is empty by the time its turn comes.
if [ ${#own_dirs[@]} -gt 0 ]; then
  printf '%s\n' "${own_dirs[@]}" | sort -ru | while IFS= read -r dir; do
    if [ -d "$root$dir" ] && rmdir -- "$root$dir" 2>/dev/null; then echo "Removed $root$dir/"; fi
  done
fi
