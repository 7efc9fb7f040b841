#!/usr/bin/env bash
# Loads `zephsearch serve` with wrk on a generated database of 32,767
# entries (6.2 MB): the API (/api/search, the first 100 entries found) for a
# string that matches nothing and for "colo", at 1 and at 16 connections,
# each for WEB_BENCH_SECONDS seconds (5).  In the same run it measures the
# floor: the same search done in-process with the index's own scan
# (build/bench/zeph_scan_floor, median of 300 runs, just before and just
# after the run at 1 connection, the mean of the two).  Prints requests per
# second, median and 99th-percentile latency, and the ratios against the
# targets:
#   - at 1 connection the median request takes at most 2x the floor;
#   - at 16 connections at least 4x the requests per second of 1.
# Then the peers, started here on ports of their own and ended however the
# script ends: nginx sending the bodies serve gave as static files (a
# configuration of its own, bench/nginx_peer.conf.in, everything it writes
# in the scratch directory) and the SQLite peer (build/bench/zeph_sqlite_peer,
# the entries in an FTS5 trigram table).  Each pair is measured in
# WEB_BENCH_ROUNDS rounds (3) of WEB_BENCH_ROUND_SECONDS seconds (2) each,
# the sides taking turns, so that the machine's drift touches both alike.
# Each row is printed with its target and "ok" or "OVER":
#   - a string found nowhere at 1 connection: at least 0.5x nginx and at
#     least 2x the SQLite peer;
#   - the same at 16 connections: at least 0.3x nginx;
#   - /search.csv?q=e (every entry holding an "e", 4.77 MB) at 1
#     connection: at least 0.4x nginx;
#   - an issue's page, an author's page and /issues at 1 connection: the
#     median at most 2x the floor of a string found nowhere (one scan);
#     a server without these pages gets "not served" for them;
#   - the server's peak memory (VmHWM) under 64 MB.
# A measurement, not a test: it prints the figures and fails only when the
# server or a peer gives a wrong answer or serve does not end with status 0
# on SIGTERM.  A peer that is not there (nginx, or SQLite at build time) is
# said and its rows left out.
#
# Usage: bench/web_bench.sh [build directory]   (default: build)
# Needs wrk (tools/setup.sh bench installs it, and nginx and SQLite) and
# Linux (the peak memory is read from /proc); without them it says so and is
# skipped.
set -euo pipefail

if [ "$(uname -s)" != Linux ]; then
  echo "web_bench: needs Linux (/proc): skipped" >&2
  exit 0
fi
if ! command -v wrk >/dev/null 2>&1; then
  echo "web_bench: needs wrk (tools/setup.sh bench installs it): skipped" >&2
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_rows.sh
source "$here/bench_rows.sh"
build=$(cd "${1:-build}" && pwd)
zeph=$build/zephsearch
sample=$build/tools/zeph_make_sample
floor=$build/bench/zeph_scan_floor
for tool in "$zeph" "$sample" "$floor"; do
  if [ ! -x "$tool" ]; then
    echo "no $tool (build it first)" >&2
    exit 1
  fi
done
seconds=${WEB_BENCH_SECONDS:-5}
rounds=${WEB_BENCH_ROUNDS:-3}
round_seconds=${WEB_BENCH_ROUND_SECONDS:-2}
floor_runs=300
threads=$(nproc 2>/dev/null || echo 4)
# The threads serve answers with (one per processor, 4 to 64): the peers get
# as many.
pool=$threads
[ "$pool" -ge 4 ] || pool=4
[ "$pool" -le 64 ] || pool=64
[ "$threads" -le 4 ] || threads=4
# nginx is in /usr/sbin, which a user's PATH may lack.
nginx=$(command -v nginx || true)
[ -n "$nginx" ] || [ ! -x /usr/sbin/nginx ] || nginx=/usr/sbin/nginx
peer=$build/bench/zeph_sqlite_peer

work=$(mktemp -d /tmp/zeph-web-bench-XXXXXX)
server=
nginx_pid=
peer_pid=
cleanup() {
  local pid
  for pid in "$server" "$nginx_pid" "$peer_pid"; do
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  done
  for pid in "$server" "$nginx_pid" "$peer_pid"; do
    [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cd "$work"
"$sample" --entries 32767 . >/dev/null

# wait_for_url FILE PID WHO: sets $listening to the URL a server that is
# starting writes to FILE as "... listening on URL" once it listens; when it
# ends first or takes longer than 60 s (the SQLite peer builds its table
# first), says so with what it wrote and ends the script.
wait_for_url() {
  local i
  listening=
  for ((i = 0; i < 1200; i++)); do
    listening=$(sed -n 's|^.*listening on \(http://[^ ]*/\)$|\1|p' "$1")
    [ -z "$listening" ] || return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  echo "web_bench: $3 did not say where it listens:" >&2
  cat "$1" >&2
  exit 1
}

# The server on a free port: the real one is in what it says once it listens.
"$zeph" serve --listen 127.0.0.1:0 2>serve.err &
server=$!
wait_for_url serve.err "$server" "zephsearch serve"
url=$listening

# fetch URL FILE: one request by bash's own /dev/tcp (HTTP/1.0, so the
# answer ends with the connection); the body goes to FILE, the status is
# printed.
fetch() {
  local hostport=${1#http://} target
  target=/${hostport#*/}
  hostport=${hostport%%/*}
  exec 3<>"/dev/tcp/${hostport%:*}/${hostport##*:}"
  printf 'GET %s HTTP/1.0\r\nHost: %s\r\n\r\n' "$target" "$hostport" >&3
  cat <&3 >"$work/answer"
  exec 3<&-
  # The head ends at its first empty line; the body is every byte after it.
  local head
  head=$(sed -n '/^\r$/{=;q;}' "$work/answer")
  tail -n +"$((${head:-0} + 1))" "$work/answer" >"$2"
  sed -n '1s|^HTTP/[0-9.]* \([0-9]*\).*|\1|p' "$work/answer"
}
# The count an API answer at URL holds.
count_at() {
  fetch "$1" "$work/body" >/dev/null
  sed -n 's/.*"count": *\([0-9]*\).*/\1/p' "$work/body"
}

# The answers first: a timing of a server that answers wrongly is worth
# nothing.  check_counts URL WHO: the count the API at URL gives must be
# what `zephsearch search --count` finds.
check_counts() {
  local string want got
  for string in QXZQXZ colo; do
    want=$("$zeph" search --count "$string" || true)
    got=$(count_at "${1}api/search?q=$string")
    if [ "$got" != "$want" ]; then
      echo "web_bench: /api/search?q=$string of $2 counted '$got', not $want" >&2
      exit 1
    fi
  done
}
check_counts "$url" serve

ms() { awk -v v="$1" 'BEGIN {
  if (v ~ /us$/) printf "%.3f", v / 1000; else if (v ~ /ms$/) printf "%.3f", v + 0;
  else if (v ~ /m$/) printf "%.3f", v * 60000; else printf "%.3f", v * 1000 }'; }
# wrk CONNECTIONS URL [SECONDS]: "REQUESTS_PER_SECOND MEDIAN_MS P99_MS"
load() {
  local out t=$threads
  [ "$1" -ge "$t" ] || t=$1
  out=$(wrk -t"$t" -c"$1" -d"${3:-$seconds}s" --latency "$2")
  if grep -q 'Non-2xx' <<<"$out"; then
    echo "web_bench: answers other than 200 from $2:"$'\n'"$out" >&2
    exit 1
  fi
  printf '%s %s %s\n' "$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")" \
    "$(ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")" \
    "$(ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")"
}
# floor_ms STRING: the in-process scan for STRING, in milliseconds.
floor_ms() {
  local us
  read -r _ us _ < <("$floor" . "$floor_runs" "$1")
  awk -v us="$us" 'BEGIN { printf "%.3f", us / 1000 }'
}
mean() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (a + b) / 2 }'; }

echo "zephsearch serve on 32,767 entries (6.2 MB), /api/search (the first 100 entries), wrk ${seconds} s each:"
for string in QXZQXZ colo; do
  # The floor just before and just after the run at 1 connection, their
  # mean: the machine's pace drifts in the seconds wrk runs.
  found=$("$floor" . 1 "$string" | cut -d' ' -f1)
  before=$(floor_ms "$string")
  read -r rps1 median1 p991 < <(load 1 "${url}api/search?q=$string")
  floor_now=$(mean "$before" "$(floor_ms "$string")")
  read -r rps16 median16 p9916 < <(load 16 "${url}api/search?q=$string")
  echo "  q=$string ($found found): floor, the in-process scan (median of $floor_runs, before and after): $floor_now ms"
  printf '    %-15s %9s req/s, median %7s ms (%s the floor), p99 %7s ms\n' \
    "1 connection:" "$rps1" "$median1" "$(ratio "$median1" "$floor_now")" "$p991"
  printf '    %-15s %9s req/s (%s of 1 connection), median %7s ms, p99 %7s ms\n' \
    "16 connections:" "$rps16" "$(ratio "$rps16" "$rps1")" "$median16" "$p9916"
done
echo "  targets: median at 1 connection at most 2x the floor; req/s at 16 at least 4x that at 1"

# --- The peers.
# nginx on a port of its own: a free one is found by trying (another
# program may take a port between the look and the bind).
start_nginx() {
  local scratch=$work/nginx user='' port attempt i
  mkdir -p "$scratch"
  # As root the workers would drop to a system user that cannot read the
  # scratch directory: they run as this user instead.
  [ "$(id -u)" -ne 0 ] || user="user $(id -un) $(id -gn);"
  for ((attempt = 0; attempt < 20; attempt++)); do
    port=$((20000 + RANDOM % 40000))
    sed -e "s|@ROOT@|$work/www|g" -e "s|@PORT@|$port|g" -e "s|@WORKERS@|$pool|g" \
      -e "s|@SCRATCH@|$scratch|g" -e "s|@USER@|$user|g" "$here/nginx_peer.conf.in" >"$scratch/nginx.conf"
    : >"$scratch/error.log"
    "$nginx" -e "$scratch/error.log" -p "$scratch/" -c "$scratch/nginx.conf" 2>"$scratch/stderr" &
    nginx_pid=$!
    for ((i = 0; i < 100; i++)); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if [ "$(fetch "http://127.0.0.1:$port/none.json" "$work/body" 2>/dev/null)" = 200 ]; then
        nginx_url=http://127.0.0.1:$port/
        return 0
      fi
      sleep 0.05
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
    cat "$scratch/stderr" "$scratch/error.log" >"$scratch/said"
    grep -q 'Address already in use' "$scratch/said" || break
  done
  echo "web_bench: nginx did not start:" >&2
  cat "$scratch/said" >&2
  return 1
}

# interleaved CONNECTIONS URL...: the requests per second of each URL, the
# mean of $rounds runs of $round_seconds seconds, the URLs taking turns
# (in the other order every second round).  One figure a line, in the
# order given.
interleaved() {
  local connections=$1 r i rps
  shift
  local -a urls=("$@") sums=()
  for i in "${!urls[@]}"; do sums[i]=0; done
  for ((r = 0; r < rounds; r++)); do
    local -a order=("${!urls[@]}")
    if ((r % 2 == 1)); then
      order=()
      for ((i = ${#urls[@]} - 1; i >= 0; i--)); do order+=("$i"); done
    fi
    for i in "${order[@]}"; do
      read -r rps _ < <(load "$connections" "${urls[i]}" "$round_seconds")
      sums[i]=$(awk -v s="${sums[i]}" -v x="$rps" 'BEGIN { print s + x }')
    done
  done
  for i in "${!urls[@]}"; do awk -v s="${sums[i]}" -v n="$rounds" 'BEGIN { printf "%.0f\n", s / n }'; done
}

# The bodies the peers send, as serve gave them.
mkdir www
none_api="api/search?q=QXZQXZ"
csv_e="search.csv?q=e"
if [ "$(fetch "$url$none_api" www/none.json)" != 200 ] || [ "$(fetch "$url$csv_e" www/e.csv)" != 200 ]; then
  echo "web_bench: serve did not answer $none_api and $csv_e with 200" >&2
  exit 1
fi
csv_mb=$(awk -v b="$(wc -c <www/e.csv)" 'BEGIN { printf "%.2f", b / 1e6 }')

nginx_url=
if [ -z "$nginx" ]; then
  echo "web_bench: no nginx (tools/setup.sh bench installs it): its rows are left out" >&2
else
  start_nginx
  for body in none.json e.csv; do
    fetch "$nginx_url$body" "$work/body" >/dev/null
    if ! cmp -s "$work/body" "www/$body"; then
      echo "web_bench: nginx sent another $body than serve" >&2
      exit 1
    fi
  done
fi
peer_url=
if [ ! -x "$peer" ]; then
  echo "web_bench: no $peer (built where SQLite 3 is found): its row is left out" >&2
else
  "$peer" "$work" "$pool" >peer.out 2>&1 &
  peer_pid=$!
  wait_for_url peer.out "$peer_pid" "the SQLite peer"
  peer_url=$listening
  check_counts "$peer_url" "the SQLite peer"
fi

if [ -n "$nginx_url$peer_url" ]; then
  echo "Against the peers (requests per second, $rounds rounds of $round_seconds s each, taking turns;"
  echo "nginx with $pool workers, the SQLite peer with $pool threads):"
fi
# A string found nowhere at 1 connection: serve and the peers there are,
# taking turns in the same rounds.
sides=("$url$none_api")
[ -z "$nginx_url" ] || sides+=("${nginx_url}none.json")
[ -z "$peer_url" ] || sides+=("$peer_url$none_api")
if [ ${#sides[@]} -gt 1 ]; then
  mapfile -t rps < <(interleaved 1 "${sides[@]}")
  other=1
  if [ -n "$nginx_url" ]; then
    target_row "q=QXZQXZ, 1 connection: serve / nginx" "${rps[0]} / ${rps[other]} req/s" \
      "$(ratio "${rps[0]}" "${rps[other]}")" at-least 0.5x
    other=2
  fi
  if [ -n "$peer_url" ]; then
    target_row "q=QXZQXZ, 1 connection: serve / SQLite peer" "${rps[0]} / ${rps[other]} req/s" \
      "$(ratio "${rps[0]}" "${rps[other]}")" at-least 2x
  fi
fi
if [ -n "$nginx_url" ]; then
  { read -r serve_rps; read -r nginx_rps; } < <(interleaved 16 "$url$none_api" "${nginx_url}none.json")
  target_row "q=QXZQXZ, 16 connections: serve / nginx" "$serve_rps / $nginx_rps req/s" \
    "$(ratio "$serve_rps" "$nginx_rps")" at-least 0.3x
  { read -r serve_rps; read -r nginx_rps; } < <(interleaved 1 "$url$csv_e" "${nginx_url}e.csv")
  target_row "/$csv_e ($csv_mb MB), 1 connection: serve / nginx" "$serve_rps / $nginx_rps req/s" \
    "$(ratio "$serve_rps" "$nginx_rps")" at-least 0.4x
fi

# --- The readers' pages, each against one scan (the floor of a string
# found nowhere), at 1 connection.  Their names are taken from an entry in
# the middle of the database.
percent_encoded() {
  local text=$1 i c out=
  local LC_ALL=C
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "$out"
}
fetch "${url}api/search?q=ZK&offset=16383&limit=1" "$work/body" >/dev/null
json_field() { sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" "$work/body"; }
issue=$(json_field issue_code)
author=$(json_field author)
echo "The readers' pages (1 connection, wrk ${seconds} s each; the floor is one scan, before and after):"
for page in "issue/$(percent_encoded "$issue")" "author?name=$(percent_encoded "$author")" issues; do
  label="/${page%%[/?]*} page"
  [ "$page" != issues ] || label=/issues
  status=$(fetch "$url$page" "$work/body")
  if [ "$status" != 200 ]; then
    not_served_row "$label" "not served (status $status for /$page)"
    continue
  fi
  before=$(floor_ms QXZQXZ)
  read -r _ median _ < <(load 1 "$url$page")
  floor_now=$(mean "$before" "$(floor_ms QXZQXZ)")
  target_row "$label: median / one scan" "$median / $floor_now ms" "$(ratio "$median" "$floor_now")" at-most 2x
done

peak=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$server/status")
target_row "peak memory of serve (VmHWM) / 64 MB" "$peak MB" "$(ratio "$peak" 64)" at-most 1x

kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
if [ "$status" -ne 0 ]; then
  echo "web_bench: zephsearch serve ended with status $status on SIGTERM" >&2
  exit 1
fi
