#!/usr/bin/env bash
# Removes what `make install` installed, as listed in the install manifest
# that cmake --install writes into the build tree, then the program's own
# directories (those named zephsearch and below them) once they are empty.
# Directories shared with other programs, such as bin/, are left alone.  The
# manifest lists the paths without DESTDIR; a DESTDIR in the environment is
# put in front of each, as it was at the install.
#   [DESTDIR=DIR] uninstall.sh MANIFEST
set -euo pipefail
manifest=${1:?usage: uninstall.sh MANIFEST}
root=${DESTDIR:-}
if [ ! -f "$manifest" ]; then
  echo "Nothing to uninstall: $manifest is missing (make install writes it)." >&2
  exit 1
fi

own_dirs=()
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "$root$file" ] || [ -L "$root$file" ]; then
    rm -f -- "$root$file"
    echo "Removed $root$file"
  fi
  dir=$(dirname -- "$file")
  while :; do
    case "$dir" in
      */zephsearch | */zephsearch/*) own_dirs+=("$dir") ;;
      *) break ;;
    esac
    dir=$(dirname -- "$dir")
  done
done <"$manifest"

# Deepest first, so that a directory is empty by the time its turn comes.
if [ ${#own_dirs[@]} -gt 0 ]; then
  printf '%s\n' "${own_dirs[@]}" | sort -ru | while IFS= read -r dir; do
    if [ -d "$root$dir" ] && rmdir -- "$root$dir" 2>/dev/null; then echo "Removed $root$dir/"; fi
  done
fi
