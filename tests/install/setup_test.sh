#!/usr/bin/env bash
# tools/setup.sh where it cannot install: dpkg-query and apt-get hidden
# from PATH, everything else as this machine has it (every dependency, since
# the tests run).  With all there it passes; with one hidden it names it
# (and, where a package manager is found, that manager's package) and stops
# with status 1.  One table of cases.
#   setup_test.sh SOURCE_DIR
set -euo pipefail
source=$1
# shellcheck source=tests/install/test_support.sh
source "$(dirname "$0")/test_support.sh"

scratch_dir work
bash=$(command -v bash)

# A PATH of links to every program on this PATH (the first of each name),
# made once; each case takes a copy without the programs it names.
all=$work/all
mkdir "$all"
IFS=: read -r -a entries <<<"$PATH"
for entry in "${entries[@]}"; do
  [ -d "$entry" ] && ln -s "$entry"/* "$all"/ 2>/dev/null || true
done
rm -f "$all/dpkg-query" "$all/apt-get"
path_without() {
  local dir=$work/path-$RANDOM$RANDOM name
  cp -a "$all" "$dir"
  for name in "$@"; do rm -f "$dir/$name"; done
  echo "$dir"
}
# A package manager that is there by name only (never run).
pretend() {
  printf '#!/bin/sh\necho "$0 run" >&2\nexit 3\n' >"$1/$2"
  chmod +x "$1/$2"
}

# mode | hidden programs | package manager | CXX | status | words said
while IFS='|' read -r mode hidden manager cxx status said; do
  dir=$(path_without $hidden)
  [ -z "$manager" ] || pretend "$dir" "$manager"
  have=0
  output=$(cd "$work" && env PATH="$dir" ${cxx:+CXX="$cxx"} "$bash" "$source/tools/setup.sh" $mode 2>&1) ||
    have=$?
  case="setup.sh $mode without dpkg-query, apt-get${hidden:+, $hidden}${manager:+, with $manager}${cxx:+, CXX=$cxx}"
  [ "$have" -eq "$status" ] || fail "$case: status $have, not $status:"$'\n'"$output"
  [ -z "$said" ] || grep -qF -- "$said" <<<"$output" || fail "$case does not say '$said':"$'\n'"$output"
  ! grep -q ' run$' <<<"$output" || fail "$case ran the package manager:"$'\n'"$output"
  [ "$status" -ne 0 ] || [ -z "$output" ] || fail "$case says:"$'\n'"$output"
  rm -rf "$dir"
done <<'TABLE'
||||0|
program||||0|
program|tmux|||0|
|tmux|||1|Missing for the build: tmux
|cmake|||1|Missing for the build: cmake (and, once CMake and a compiler are there, to be looked for: ncursesw libcsv microhttpd nlohmann-json rapidjson zlib googletest benchmark)
program|||no-such-c++|1|Missing for the build: compiler
program|groff|dnf|no-such-c++|1|Missing for the build: compiler
|cmake|dnf||1|Install them with: sudo dnf install cmake ncurses-devel libcsv-devel libmicrohttpd-devel json-devel rapidjson-devel zlib-devel gtest-devel google-benchmark-devel
|tmux|brew||1|Install them with: brew install tmux
program|make gmake|pkg||1|Install them with: sudo pkg install gmake
|systemd-analyze|||1|Missing for the build: systemd
program|systemd-socket-activate|||0|
program|pkg-config|||1|Missing for the build: pkg-config libsystemd
program|make gmake|pacman||1|Install them with: sudo pacman -S make
|chromedriver|pacman||1|Install them with: sudo pacman -S chromium
bench|rg|||1|ripgrep
TABLE
exit $failed
