#!/usr/bin/env bash
# `make install`: installs the build under PREFIX (DESTDIR, when set, is put
# in front, as for a package) and keeps the list of what it installed with
# the install itself, as PREFIX/share/zephsearch/install_manifest.txt, so
# that `make uninstall` removes exactly this install's files, whatever was
# installed elsewhere since and whatever became of the build tree.
#   [DESTDIR=DIR] install.sh BUILD_DIR PREFIX [--strip]
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR PREFIX [--strip]}
prefix=${2:?usage: install.sh BUILD_DIR PREFIX [--strip]}
strip=${3:-}
case "$prefix" in
  /*) ;;
  *)
    echo "install.sh: PREFIX must be an absolute path, not '$prefix'" >&2
    exit 2
    ;;
esac
[ "$prefix" = / ] || prefix=${prefix%/}
root=${DESTDIR:-}

cmake --install "$build" --prefix "$prefix" ${strip:+"$strip"}
# cmake --install lists the files it installed, without DESTDIR, in the
# build tree; every install there writes it anew.
kept=${prefix%/}/share/zephsearch/install_manifest.txt
mkdir -p -- "$(dirname -- "$root$kept")"
{
  cat "$build/install_manifest.txt"
  echo
  echo "$kept"
} | grep -v '^$' >"$root$kept"
echo "-- Manifest: $root$kept"
