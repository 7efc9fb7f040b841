# Sourced by the measuring scripts: sets $binary to the zephsearch program
# to measure, given as $1, else build/zephsearch from the current directory
# or else from the source tree, as an absolute path.  Needs $root (the
# source tree) set first.
binary=${1:-}
if [ -z "$binary" ]; then
  for candidate in build/zephsearch "$root/build/zephsearch"; do
    if [ -x "$candidate" ]; then
      binary=$candidate
      break
    fi
  done
  binary=${binary:-build/zephsearch}
fi
case $binary in
  /*) ;;
  *) binary=$(pwd)/$binary ;;
esac
