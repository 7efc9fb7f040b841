#!/bin/sh
# Measures the real program in a private tmux server at 80x25 and prints:
#   - start-up: the time from starting the program to its first complete
#     title screen, over STARTUP_RUNS runs (default 20);
#   - the bytes written to the terminal for one page turn of the result
#     viewer (Y at the more-prompt), beside the number of cells it changes.
#
# Method.  The program runs under zeph_pty_relay (built beside it in
# bench/), which gives it a terminal of its own of the pane's size, relays
# keys and output between it and the tmux pane like script(1), and logs
# every piece of output with the time it arrived, counted from just before
# the program is started.  The title screen is drawn and then the program
# waits a second for its counter, so the title is complete with the last
# output before the first quiet spell (300 ms without output); the relay
# logs that time.  Each run then checks in the pane that the title is indeed
# complete at that moment: its texts and the counter at 1.
# Error of the start-up figure: the clock starts before the program's
# terminal is made and the program forked (a fraction of a millisecond the
# figure overstates), and the last piece of output is timed when the relay
# reads it (microseconds after the program wrote it).  tmux draws it a
# moment later; that moment is not in the figure.
#
# Each run is in a fresh copy of the sample data (data/sample/).
#
# Usage: bench/startup_measure.sh [path/to/zephsearch]
# The default is build/zephsearch, taken from the current directory or else
# from the source tree.  Builds nothing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/measure_common.sh"
relay=$(dirname "$binary")/bench/zeph_pty_relay
for program in "$binary" "$relay"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program (build it first)" >&2
    exit 1
  fi
done
runs=${STARTUP_RUNS:-20}

measure_in_tmux startup

t start-server \; set -g status off \; set -g default-terminal "$term" \; \
  new-session -d -s zeph -x 80 -y 25 -c "$dir" sleep 600

# Starts the program under the relay in a fresh copy of the sample data;
# $1 names the run.  Whatever ran in the pane before is ended.
start_run() {
  mkdir "$dir/$1"
  cp "$root/data/sample/ZKRDB.DAT" "$root/data/sample/Infotxt.DAT" "$dir/$1/"
  t respawn-pane -k -t zeph -c "$dir/$1" \
    sh -c 'unset LC_ALL LC_CTYPE; TERM=$1 LANG=C.UTF-8 exec "$2" "$3" "$4"' \
    sh "$term" "$relay" "$dir/$1.log" "$binary"
}

give_up() {
  echo "$1; the pane shows:" >&2
  t capture-pane -p -t zeph >&2
  exit 1
}

# Waits until the log of run $1 has a line that starts with $2.
wait_log() {
  tries=0
  until [ -f "$dir/$1.log" ] && grep -q "^$2" "$dir/$1.log"; do
    tries=$((tries + 1))
    [ "$tries" -lt 2000 ] || give_up "no \"$2\" in the log of $1"
    sleep 0.01
  done
}

wait_for() {
  tries=0
  until t capture-pane -p -t zeph | grep -qF -- "$1"; do
    tries=$((tries + 1))
    [ "$tries" -lt 400 ] || give_up "gave up waiting for \"$1\""
    sleep 0.05
  done
}

# Waits until the program has written nothing for half a second.
settle() {
  before=-1
  now=$(wc -c <"$dir/$1.log")
  while [ "$now" != "$before" ]; do
    before=$now
    sleep 0.5
    now=$(wc -c <"$dir/$1.log")
  done
}

# ---- start-up
: >"$dir/startup"
i=1
while [ "$i" -le "$runs" ]; do
  start_run "run$i"
  wait_log "run$i" quiet
  shown=$(t capture-pane -p -t zeph)
  for text in " ZEPH SEARCH " " A program to Search Velmarrow Magazine Index " \
    "tell you which Issue the Article is in." "Wait 5 Seconds"; do
    echo "$shown" | grep -qF -- "$text" ||
      give_up "run $i: no \"$text\" on the screen when the output paused"
  done
  echo "$shown" | grep -qE 'Wait 5 Seconds +1 ' ||
    give_up "run $i: the counter did not stand at 1 when the output paused"
  awk '/^quiet/ { q = $2 } /^out/ { if (q == "") n += $3 }
       END { print q, n }' "$dir/run$i.log" >>"$dir/startup"
  i=$((i + 1))
done

echo "zephsearch start-up and page turn ($binary, TERM=$term, 80x25)"
sort -n "$dir/startup" | awk -v runs="$runs" '
  { ms[NR] = $1 / 1000; bytes = $2 }
  END {
    median = (NR % 2) ? ms[(NR + 1) / 2] : (ms[NR / 2] + ms[NR / 2 + 1]) / 2
    printf "  start-up to the complete title screen: median %.1f ms, fastest %.1f ms, slowest %.1f ms over %d runs (target under 50 ms)\n", median, ms[1], ms[NR], runs
    printf "  bytes written for the title screen:    %d\n", bytes
  }'

# ---- one page turn of the viewer: a search that finds twelve entries,
# then Y at the first more-prompt.
start_run turn
wait_for "Press Enter to Continue"
t send-keys -t zeph Enter
wait_for "ZEPH SEARCH MAIN MENU"
t send-keys -t zeph 1
wait_for "Enter Search Criteria"
t send-keys -t zeph -l Tipple
t send-keys -t zeph Enter
wait_for "More......Y/N"
settle turn
t capture-pane -p -N -t zeph >"$dir/before"
t send-keys -t zeph -l y
wait_for "8  More Entries"
settle turn
t capture-pane -p -N -t zeph >"$dir/after"

# The cells whose character changed: both pictures as UTF-32, four bytes a
# cell, compared byte by byte.
iconv -f UTF-8 -t UTF-32LE "$dir/before" >"$dir/before.32"
iconv -f UTF-8 -t UTF-32LE "$dir/after" >"$dir/after.32"
changed=$(cmp -l "$dir/before.32" "$dir/after.32" | awk '{ print int(($1 - 1) / 4) }' | uniq | wc -l)
# The output after the last key, and how long after the key it ended.
awk -v changed="$changed" '
  /^in/ { at = $2; bytes = 0; last = $2 }
  /^out/ { bytes += $3; last = $2 }
  END {
    printf "  bytes written for one page turn:       %d for %d cells of new characters, %.1f bytes a cell (target: a few kilobytes)\n", bytes, changed, bytes / changed
    printf "  the page turn drawn in:                %.1f ms from the key to the last byte\n", (last - at) / 1000
  }' "$dir/turn.log"
