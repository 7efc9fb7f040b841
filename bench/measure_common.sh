# Sourced by the measuring scripts.  Both need Linux: the processor time and
# the memory are read from /proc, and the relay is built on <pty.h>.
# Elsewhere they say so and are skipped.
if [ "$(uname -s)" != Linux ]; then
  echo "$(basename "$0"): needs Linux (/proc, <pty.h>): skipped" >&2
  exit 0
fi

# Sets $binary to the zephsearch program to measure, given as $1, else
# build/zephsearch from the current directory or else from the source tree,
# as an absolute path.  Needs $root (the source tree) set first.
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

# A private tmux server for the measurement: `t` runs tmux on it, and
# `measure_in_tmux NAME` picks the terminal type $term, makes the scratch
# directory $dir and the server's name $sock, and removes both however the
# script ends.  The program sees no tmux and no printer command of the
# caller's.
t() { tmux -u -L "$sock" -f /dev/null "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1 || true
  rm -rf "$dir"
}
measure_in_tmux() {
  term=tmux-256color
  infocmp "$term" >/dev/null 2>&1 || term=screen-256color
  unset TMUX TMUX_PANE ZEPH_PRINTER || true
  dir=$(mktemp -d "/tmp/zeph-$1-XXXXXX")
  sock=zeph-$1-$$
  trap cleanup EXIT
  trap 'exit 1' INT TERM HUP
}
