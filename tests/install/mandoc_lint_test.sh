#!/usr/bin/env bash
# mandoc's lint of the manual page, when mandoc is installed: no message at
# the level of a warning or above.  Status 77 (skipped) without mandoc.
#   mandoc_lint_test.sh PAGE
set -uo pipefail
page=$1
if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed: lint skipped"
  exit 77
fi
messages=$(mandoc -Tlint -W warning "$page" 2>&1)
if [ -n "$messages" ]; then
  echo "FAIL: mandoc -Tlint says:" >&2
  echo "$messages" >&2
  exit 1
fi
