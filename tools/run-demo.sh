#!/usr/bin/env bash
# Runs the program in demo/, a working directory of its own.  When demo/
# holds no database yet, the bundled sample data is copied into it first; the
# shipped copy is never changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/zephsearch}
demo=$top/demo
mkdir -p "$demo"
if [ -d "$top/data/sample" ] && ! ls "$demo" | grep -qi '^zkrdb\.dat$'; then
  cp -n "$top"/data/sample/* "$demo"/ 2>/dev/null || true
fi
cd "$demo"
exec "$binary"
