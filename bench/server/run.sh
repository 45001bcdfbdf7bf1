#!/usr/bin/env bash
# Loopback throughput of skyhop-server with wrk: fetches of a 1,000-entry board and uploads.
#   bash bench/server/run.sh              (uses build/; BUILD=dir to pick another build folder)
#   DURATION=10 CONNECTIONS=32 THREADS=4 bash bench/server/run.sh
# Starts its own server on a free port with a throw-away database and no rate limits (the
# limits would otherwise be what is measured), seeds the board, runs wrk, prints the numbers.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-32}
THREADS=${THREADS:-4}
SERVER=$BUILD/server/skyhop-server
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

start_server() {  # $1: sync mode
  "$SERVER" --port 0 --db "$WORK/bench-$1.db" --sync "$1" --rate 0 --device-rate 0 \
            --threads $((CONNECTIONS + 16)) > "$WORK/server.out" 2> "$WORK/server.err" &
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

# Requests/s, p50 and p99 out of wrk --latency; fails when any answer was not 2xx/3xx.
report() {  # $1: label, $2: wrk output file
  local rps p50 p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$2")
  p50=$(awk '$1 == "50%" {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  printf '%-34s %10s req/s   p50 %8s   p99 %8s\n' "$1" "$rps" "$p50" "$p99"
  if grep -q 'Non-2xx or 3xx responses' "$2"; then
    grep 'Non-2xx or 3xx responses' "$2" >&2; exit 1
  fi
}

FETCH_KEY=$(printf 'f%.0s' $(seq 64))
UPLOAD_KEY=$(printf 'e%.0s' $(seq 64))

start_server normal
BASE="http://127.0.0.1:$PORT/v1/leaderboards"
# Seed 1,000 entries over one kept-alive connection.
for i in $(seq 1000); do
  [ "$i" = 1 ] || echo next
  printf 'url = "%s/%s/entries"\ndata = "{\\"name\\":\\"player%04d\\",\\"score\\":%d,\\"device\\":\\"seed-device-%06d\\"}"\nheader = "Content-Type: application/json"\noutput = "/dev/null"\n' \
    "$BASE" "$FETCH_KEY" "$i" $((i * 37 % 5000)) "$i"
done > "$WORK/seed.curl"
curl -s -K "$WORK/seed.curl"
ENTRIES=$(curl -s "$BASE/$FETCH_KEY/entries" | grep -o '"rank"' | wc -l)
BYTES=$(curl -s "$BASE/$FETCH_KEY/entries" | wc -c)
[ "$ENTRIES" = 1000 ] || { echo "seeding gave $ENTRIES entries" >&2; exit 1; }
echo "board: $ENTRIES entries, $BYTES bytes of JSON; wrk -t$THREADS -c$CONNECTIONS -d${DURATION}s on $(nproc) cores"

wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$BASE/$FETCH_KEY/entries" > "$WORK/fetch.txt"
report "fetch 1,000-entry board" "$WORK/fetch.txt"
ETAG=$(curl -s -D - -o /dev/null "$BASE/$FETCH_KEY/entries" | sed -n 's/^ETag: \(.*\)\r$/\1/p')
wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -H "If-None-Match: $ETAG" \
    "$BASE/$FETCH_KEY/entries" > "$WORK/revalidate.txt"
report "fetch with If-None-Match (304)" "$WORK/revalidate.txt"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -s bench/server/upload.lua \
    "$BASE/$UPLOAD_KEY/entries" > "$WORK/upload.txt"
report "upload (--sync normal)" "$WORK/upload.txt"
stop_server

start_server full
BASE="http://127.0.0.1:$PORT/v1/leaderboards"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -s bench/server/upload.lua \
    "$BASE/$UPLOAD_KEY/entries" > "$WORK/upload-full.txt"
report "upload (--sync full)" "$WORK/upload-full.txt"
stop_server
