#!/usr/bin/env bash
# The manual page renders without a single warning, names the program's
# version, and documents every command and option the program's own usage
# and each command's help name.
#   man_page_test.sh PAGE PROGRAM VERSION
set -euo pipefail
page=$1 program=$2 version=$3
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Every warning groff knows of (-ww), with nothing written but the warnings.
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff ended with status $?"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

# groff reads its input as Latin-1 unless preconv runs first: the page keeps
# to ASCII and writes anything else as a roff escape.
if LC_ALL=C grep -n '[^[:print:][:space:]]' "$page" >&2; then
  fail "the lines above hold characters that are not ASCII"
fi

header=$(grep -m1 '^\.TH ' "$page") || fail "no .TH line"
case "$header" in
  *"\"zephsearch $version\""*) ;;
  *) fail "the .TH line does not name zephsearch $version: $header" ;;
esac

# The rendered page as plain text, options with ASCII hyphens.
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
usage=$("$program" --help) || fail "--help ended with status $?"
commands=$(printf '%s\n' "$usage" | sed -n 's/^ *\(usage: \)\{0,1\}zephsearch \([a-z][a-z]*\).*/\2/p')
[ -n "$commands" ] || fail "--help names no command"
for command in $commands; do
  grep -q "^ *zephsearch $command " <<<"$text" || fail "the synopsis lacks 'zephsearch $command'"
  grep -q "^       $command\( \|$\)" <<<"$text" || fail "COMMANDS has no entry for '$command'"
done
# Each usage line of --help and of the commands' help is a line of the
# synopsis, the operands' letter case aside (the page sets them in italics).
synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$text" | sed 's/^ *//' | tr '[:upper:]' '[:lower:]')
check_usage_lines() {
  local line
  while IFS= read -r line; do
    line=$(sed 's/^usage: *//; s/^ *//' <<<"$line" | tr '[:upper:]' '[:lower:]')
    grep -qxF -- "$line" <<<"$synopsis" || fail "the synopsis has no line '$line'"
  done < <(grep -E '^(usage: |       )zephsearch' <<<"$1")
}
check_usage_lines "$usage"

# The options of the program's usage and of each command's own help.
helps=$usage
for command in $commands; do
  help=$("$program" "$command" --help) || fail "$command --help ended with status $?"
  grep -q "^usage: zephsearch $command " <<<"$help" || fail "$command --help gives no usage line"
  check_usage_lines "$help"
  helps+=$'\n'$help
done
options=$(printf '%s\n' "$helps" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
  grep -q -- "^ *\(-[a-zA-Z], \)\{0,1\}$option\( \|$\)" <<<"$text" ||
    fail "no entry describes $option"
done
exit $failed
