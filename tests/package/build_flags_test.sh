#!/usr/bin/env bash
# The build takes the flags a distribution's build hands it in the
# environment: CXXFLAGS and LDFLAGS, and CPPFLAGS too (which CMake itself
# leaves out), each once, also when CXXFLAGS holds CPPFLAGS already (as
# debhelper passes them).  One configure of the program alone per case.
#   build_flags_test.sh SOURCE_DIR
set -euo pipefail
source=$1
# shellcheck source=tests/install/test_support.sh
source "$source/tests/install/test_support.sh"
scratch_dir work
cppflags="-Wdate-time -D_FORTIFY_SOURCE=2"
# CXXFLAGS | the compiler's flags CMake keeps
while IFS='|' read -r cxxflags expected; do
  dir=$work/build-$RANDOM$RANDOM
  CPPFLAGS=$cppflags CXXFLAGS=$cxxflags LDFLAGS="-Wl,-z,relro -Wl,-z,now" \
    cmake -S "$source" -B "$dir" -DZEPH_BUILD_TESTS=OFF -DZEPH_BUILD_BENCH=OFF >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "cmake failed with CXXFLAGS='$cxxflags'"; continue; }
  have=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$dir/CMakeCache.txt")
  [ "$have" = "$expected" ] || fail "with CXXFLAGS='$cxxflags' the flags are '$have', not '$expected'"
  linker=$(sed -n 's/^CMAKE_EXE_LINKER_FLAGS:STRING=//p' "$dir/CMakeCache.txt")
  [ "$linker" = "-Wl,-z,relro -Wl,-z,now" ] || fail "the linker's flags are '$linker'"
done <<EOF_CASES
-g -O2|-g -O2 $cppflags
-g -O2 $cppflags|-g -O2 $cppflags
EOF_CASES
exit $failed
