# What the install tests share; sourced by each of them.
#   fail MESSAGE      tells a failed check and marks the test failed
#   scratch_dir VAR   sets VAR to a new directory, removed when the test ends
#   exit $failed      at the end of a test
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

_scratch_dirs=()
_remove_scratch_dirs() { rm -rf "${_scratch_dirs[@]}"; }
trap _remove_scratch_dirs EXIT
scratch_dir() {
  local dir
  dir=$(mktemp -d)
  _scratch_dirs+=("$dir")
  printf -v "$1" '%s' "$dir"
}
