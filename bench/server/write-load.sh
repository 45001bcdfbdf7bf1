#!/usr/bin/env bash
# Uploads of new names from new devices for a minute, as when many players finish a first run:
#   bash bench/server/write-load.sh                 (build/; BUILD=dir for another build folder)
#   OLD=/path/to/older/skyhop-server bash bench/server/write-load.sh   (both, in one run)
#   DURATION=60 CONNECTIONS=32 SERVER_CPUS=0,1 WRK_CPUS=2,3 SYNC=normal ...   (the defaults; 32
#   connections as in run.sh)
# The server runs on two cores and wrk on two others (taskset), rate limits off. Prints
# uploads/s, p50/p99, the largest WAL file seen (sampled every 0.2 s), the time of the first
# upload after the load and of the shutdown (SIGTERM to exit).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-60}
CONNECTIONS=${CONNECTIONS:-32}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2,3}
SYNC=${SYNC:-normal}
command -v wrk >/dev/null || { echo "wrk is missing: make deps" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing: make deps" >&2; exit 1; }
NEW=$BUILD/server/skyhop-server
[ -x "$NEW" ] || cmake --build "$BUILD" --target skyhop-server -j "$(nproc)"

WORK=$(mktemp -d)
SERVER_PID=
SAMPLER_PID=
cleanup() {
  [ -n "$SAMPLER_PID" ] && kill "$SAMPLER_PID" 2>/dev/null
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

KEY=$(printf 'a%.0s' $(seq 64))

run_one() {  # $1: label, $2: server binary
  local label=$1 server=$2 db="$WORK/$1.db" extra=()
  # Limits off; an older server has no new-name limit to switch off.
  "$server" --help | grep -q -- --name-rate && extra=(--name-rate 0)
  taskset -c "$SERVER_CPUS" "$server" --port 0 --db "$db" --sync "$SYNC" --rate 0 \
      --device-rate 0 "${extra[@]}" --threads $((CONNECTIONS + 16)) \
      > "$WORK/server.out" 2> "$WORK/server.err" &
  SERVER_PID=$!
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/server.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "$label: skyhop-server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
  local url="http://127.0.0.1:$port/v1/leaderboards/$KEY/entries"

  # Largest WAL file size during the load.
  ( max=0; while :; do
      size=$(stat -c %s "$db-wal" 2>/dev/null || echo 0)
      [ "$size" -gt "$max" ] && max=$size && echo "$max" > "$WORK/wal-max"
      sleep 0.2
    done ) &
  SAMPLER_PID=$!
  echo 0 > "$WORK/wal-max"

  taskset -c "$WRK_CPUS" wrk -t2 -c"$CONNECTIONS" -d"${DURATION}s" --latency \
      -s bench/server/upload-new.lua "$url" > "$WORK/wrk.txt"
  local first
  first=$(curl -s -o /dev/null -w '%{time_total}' -H 'Content-Type: application/json' \
      -d '{"name":"after the load","score":1,"device":"after-load-device-0123456789"}' "$url")
  kill "$SAMPLER_PID"; wait "$SAMPLER_PID" 2>/dev/null || true; SAMPLER_PID=

  local started stopped
  started=$(date +%s.%N)
  kill -TERM "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=
  stopped=$(date +%s.%N)

  local rps p50 p99 errors wal db_size
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$WORK/wrk.txt")
  p50=$(awk '$1 == "50%" {print $2}' "$WORK/wrk.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$WORK/wrk.txt")
  errors=$(sed -n 's/.*Non-2xx or 3xx responses: *//p' "$WORK/wrk.txt")
  wal=$(cat "$WORK/wal-max")
  db_size=$(stat -c %s "$db")
  printf '%-5s %9s uploads/s  p50 %8s  p99 %8s  WAL max %6.1f MB  db %6.1f MB  first upload after %5.3f s  shutdown %5.3f s  non-2xx %s\n' \
    "$label" "$rps" "$p50" "$p99" "$(awk "BEGIN {print $wal / 1048576}")" \
    "$(awk "BEGIN {print $db_size / 1048576}")" "$first" "$(awk "BEGIN {print $stopped - $started}")" \
    "${errors:-0}"
  rm -f "$db" "$db-wal" "$db-shm"
}

echo "new names from new devices, wrk -t2 -c$CONNECTIONS -d${DURATION}s on cores $WRK_CPUS, server on cores $SERVER_CPUS, --sync $SYNC"
[ -n "${OLD:-}" ] && run_one old "$OLD"
run_one new "$NEW"
