#!/usr/bin/env bash
# The Debian package is reproducible: built by tools/package.sh in two clean
# clones of the source at two different paths (the working tree's edits to
# tracked files carried over, so that what is tested is what is being
# worked on), the two .deb files are the same byte for byte; when not,
# diffoscope shows where they differ.  The first clone's output stays in
# WORK_DIR/first/out for the package's other tests.
# Status 77 (skipped) on a system not made from Debian.
#   build_twice_test.sh SOURCE_DIR WORK_DIR [JOBS]
set -euo pipefail
source=$1 work=$2 jobs=${3:-$(nproc)}
if ! command -v dpkg-buildpackage >/dev/null || ! command -v apt-get >/dev/null; then
  echo "not a Debian system (no dpkg-buildpackage or apt-get): the Debian package is not built here"
  exit 77
fi
if ! git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  echo "$source is not a git clone: the package is built from clones, not here"
  exit 77
fi
for tool in git dh diffoscope; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is not installed (tools/setup.sh package installs it)" >&2
    exit 1
  }
done
rm -rf "$work"
mkdir -p "$work"
# The second path is deeper and longer, so that a path of the build that
# reached the package would show.
first=$work/first/zephsearch
second=$work/second/a/much/longer/path/zephsearch
edits=$work/edits.diff
git -C "$source" diff HEAD --binary >"$edits"
for clone in "$first" "$second"; do
  git clone --quiet --no-hardlinks "$source" "$clone"
  [ ! -s "$edits" ] || git -C "$clone" apply --binary "$edits"
done

# Both at once, each with half the jobs.
half=$(((jobs + 1) / 2))
bash "$first/tools/package.sh" "$first" "$work/first/out" "$half" >"$work/first.log" 2>&1 &
first_job=$!
bash "$second/tools/package.sh" "$second" "$work/second/out" "$half" >"$work/second.log" 2>&1 &
second_job=$!
status=0
wait "$first_job" || { status=1; echo "FAIL: the first build failed:" >&2; cat "$work/first.log" >&2; }
wait "$second_job" || { status=1; echo "FAIL: the second build failed:" >&2; cat "$work/second.log" >&2; }
[ "$status" -eq 0 ] || exit 1
cat "$work/first.log"

for deb in "$work"/first/out/*.deb; do
  name=$(basename "$deb")
  other=$work/second/out/$name
  if [ ! -f "$other" ]; then
    echo "FAIL: the second build made no $name" >&2
    status=1
  elif ! cmp -s "$deb" "$other"; then
    echo "FAIL: $name differs between the builds in $first and $second:" >&2
    diffoscope --text - "$deb" "$other" >&2 || true
    status=1
  else
    echo "same in both builds: $name ($(sha256sum <"$deb" | cut -c1-16))"
  fi
done
exit $status
