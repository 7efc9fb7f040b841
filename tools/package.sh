#!/usr/bin/env bash
# `make package`: the Debian source package and the binary package built
# from debian/ with dpkg-buildpackage, in a copy of the tracked files of the
# clone (as they are in the working tree, edits included), so that all it
# writes lands under OUT_DIR: OUT_DIR/zephsearch-UPSTREAM/ (the copy), the
# .orig.tar.gz, .dsc and .debian.tar.xz of the source package, the .deb,
# .buildinfo and .changes, and the build's log zephsearch_VERSION_ARCH.build.
# SOURCE_DATE_EPOCH, when not set, is the time of the last commit: the
# package's file dates, and so the package, are the same at every build of
# that commit.
#   package.sh SOURCE_DIR OUT_DIR [JOBS]
set -euo pipefail
source=${1:?usage: package.sh SOURCE_DIR OUT_DIR [JOBS]}
out=${2:?usage: package.sh SOURCE_DIR OUT_DIR [JOBS]}
jobs=${3:-$(nproc 2>/dev/null || echo 2)}
source=$(cd "$source" && pwd)

if ! command -v dpkg-buildpackage >/dev/null || ! command -v apt-get >/dev/null; then
  echo "make package builds a Debian package, on Debian or a system made from it." >&2
  echo "Here, install with: make install PREFIX=/usr/local (DESTDIR=DIR for a packager's staging tree)." >&2
  exit 1
fi
bash "$source/tools/setup.sh" package
if ! git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  echo "make package works on a git clone; in an unpacked source tree run dpkg-buildpackage -us -uc -b." >&2
  exit 1
fi

version=$(cd "$source" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
: "${SOURCE_DATE_EPOCH:=$(git -C "$source" log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

# The working tree's tracked files as a commit of their own (HEAD when
# nothing is changed), taken without touching the clone.
# (A commit needs a name, which a fresh CI machine may not have configured.)
tree=$(git -C "$source" -c user.name=package.sh -c user.email=package.sh@localhost stash create)
tree=${tree:-HEAD}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree_dir=$out/zephsearch-$upstream
rm -rf "$tree_dir"
rm -f "$out"/zephsearch_"$upstream"* "$out"/zephsearch-dbgsym_"$upstream"*
git -C "$source" archive --format=tar.gz --prefix="zephsearch-$upstream/" -o "$out/zephsearch_$upstream.orig.tar.gz" \
  "$tree" -- . ':(exclude)debian'
git -C "$source" archive --format=tar "$tree" | (mkdir "$tree_dir" && tar -x -C "$tree_dir")

log=$out/zephsearch_${version}_$arch.build
status=0
(
  cd "$out" && dpkg-source -b "zephsearch-$upstream" &&
    cd "zephsearch-$upstream" && dpkg-buildpackage -us -uc -b -j"$jobs"
) >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "dpkg-buildpackage failed (status $status); the whole log: $log" >&2
  exit 1
fi
echo "Source package: $out/zephsearch_$version.dsc"
echo "Build log: $log"
echo "Package: $out/zephsearch_${version}_$arch.deb"
