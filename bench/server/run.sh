#!/usr/bin/env bash
# Loopback throughput of skyhop-server with wrk: the server's own 404 path, fetches of a
# 1,000-entry board (200), revalidated fetches (304) and uploads, each with its ratio to the
# 404 rate. The server runs on 2 cores and wrk on 2 others, rate limits off, access log on.
#   bash bench/server/run.sh                 (uses build/; BUILD=dir to pick another build folder)
#   BASELINE=/path/to/older/skyhop-server bash bench/server/run.sh
#                                            (measures that build too, interleaved, same run)
#   DURATION=10 CONNECTIONS=32 THREADS=2 SERVER_CPUS=0,1 WRK_CPUS=2,3 bash bench/server/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-32}
THREADS=${THREADS:-2}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2,3}
SERVER=$BUILD/server/skyhop-server
BASELINE=${BASELINE:-}
command -v wrk >/dev/null || { echo "wrk is missing: make deps" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing: make deps" >&2; exit 1; }
[ -x "$SERVER" ] || cmake --build "$BUILD" --target skyhop-server -j "$(nproc)"

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

start_server() {  # $1: executable, $2: sync mode
  local extra=()
  # Builds from before the access log have no such flag (and no log to switch).
  "$1" --help > "$WORK/help.txt"
  if grep -q -- --access-log "$WORK/help.txt"; then extra=(--access-log "$WORK/access.log"); fi
  # The new-name limit too: seeding makes a thousand names from one address.
  if grep -q -- --name-rate "$WORK/help.txt"; then extra+=(--name-rate 0); fi
  taskset -c "$SERVER_CPUS" "$1" --port 0 --db "$WORK/bench-$RANDOM.db" --sync "$2" --rate 0 \
      --device-rate 0 --threads $((CONNECTIONS + 16)) "${extra[@]}" \
      > "$WORK/server.out" 2> "$WORK/server.err" &
  SERVER_PID=$!
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/server.out")
    [ -n "$PORT" ] && return 0
    sleep 0.05
  done
  echo "skyhop-server did not start:" >&2; cat "$WORK/server.err" >&2; exit 1
}

stop_server() {
  kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=
}

run_wrk() {  # $1: output file, then wrk's own arguments
  local out=$1; shift
  taskset -c "$WRK_CPUS" wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@" > "$out"
}

rps() { awk '/^Requests\/sec:/ {print $2}' "$1"; }

# One line: requests/s, p50, p99 and the ratio to the 404 rate; fails when an answer other than
# the expected kind came back (wrk counts every status outside 2xx/3xx).
report() {  # $1: label, $2: wrk output, $3: the 404 rate or "", $4: "404" when 404s are expected
  local r p50 p99 ratio=""
  r=$(rps "$2")
  p50=$(awk '$1 == "50%" {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  [ -n "$3" ] && ratio=$(awk -v a="$r" -v b="$3" 'BEGIN { printf "%.2fx of 404", a / b }')
  printf '  %-32s %10s req/s   p50 %8s   p99 %8s   %s\n' "$1" "$r" "$p50" "$p99" "$ratio"
  if [ "${4:-}" != 404 ] && grep -q 'Non-2xx or 3xx responses' "$2"; then
    grep 'Non-2xx or 3xx responses' "$2" >&2; exit 1
  fi
}

FETCH_KEY=$(printf 'f%.0s' $(seq 64))
UPLOAD_KEY=$(printf 'e%.0s' $(seq 64))

measure() {  # $1: label, $2: executable
  start_server "$2" normal
  local base="http://127.0.0.1:$PORT/v1/leaderboards"
  # Seed 1,000 entries over one kept-alive connection.
  for i in $(seq 1000); do
    [ "$i" = 1 ] || echo next
    printf 'url = "%s/%s/entries"\ndata = "{\\"name\\":\\"player%04d\\",\\"score\\":%d,\\"device\\":\\"seed-device-%06d\\"}"\nheader = "Content-Type: application/json"\noutput = "/dev/null"\n' \
      "$base" "$FETCH_KEY" "$i" $((i * 37 % 5000)) "$i"
  done > "$WORK/seed.curl"
  curl -s -K "$WORK/seed.curl"
  local entries bytes etag
  entries=$(curl -s "$base/$FETCH_KEY/entries" | grep -o '"rank"' | wc -l)
  bytes=$(curl -s "$base/$FETCH_KEY/entries" | wc -c)
  [ "$entries" = 1000 ] || { echo "seeding gave $entries entries" >&2; exit 1; }
  echo "$1 ($2): board of $entries entries, $bytes bytes"

  run_wrk "$WORK/404.txt" "http://127.0.0.1:$PORT/v1/nothing"
  report "404 (unknown API path)" "$WORK/404.txt" "" 404
  local notFound; notFound=$(rps "$WORK/404.txt")
  run_wrk "$WORK/fetch.txt" "$base/$FETCH_KEY/entries"
  report "fetch 1,000-entry board (200)" "$WORK/fetch.txt" "$notFound"
  etag=$(curl -s -D - -o /dev/null "$base/$FETCH_KEY/entries" | sed -n 's/^[Ee][Tt][Aa][Gg]: \(.*\)\r$/\1/p')
  run_wrk "$WORK/revalidate.txt" -H "If-None-Match: $etag" "$base/$FETCH_KEY/entries"
  report "fetch with If-None-Match (304)" "$WORK/revalidate.txt" "$notFound"
  run_wrk "$WORK/upload.txt" -s bench/server/upload.lua "$base/$UPLOAD_KEY/entries"
  report "upload (--sync normal)" "$WORK/upload.txt" "$notFound"
  stop_server
}

echo "wrk -t$THREADS -c$CONNECTIONS -d${DURATION}s on cores $WRK_CPUS; server on cores $SERVER_CPUS"
[ -z "$BASELINE" ] || measure baseline "$BASELINE"
measure "this build" "$SERVER"
