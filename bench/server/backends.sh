#!/usr/bin/env bash
# SQLite and PostgreSQL in one run: fetches of a 1,000-entry board and uploads of new names from
# new devices, per second, through one skyhop-server on each back end.
#   bash bench/server/backends.sh        (build/; BUILD=dir, DURATION=10, CONNECTIONS=64,
#                                          SERVER_CPUS=0,1 WRK_CPUS=2,3)
# Makes its own PostgreSQL cluster in a temporary folder on a free loopback port (as the
# postgres user when run as root), and removes it at the end. Rate limits off.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-64}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2,3}
SERVER=$BUILD/server/skyhop-server
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$PGBIN" ] || { echo "PostgreSQL is missing: make deps" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: make deps" >&2; exit 1; }
[ -x "$SERVER" ] || cmake --build "$BUILD" --target skyhop-server -j "$(nproc)"

WORK=$(mktemp -d)
RUN=()
[ "$(id -u)" = 0 ] && { chown postgres "$WORK"; RUN=(runuser -u postgres --); }
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  "${RUN[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
PGPORT=
for _ in $(seq 50); do
  candidate=$(shuf -i 20000-60000 -n 1)
  port_is_free "$candidate" && PGPORT=$candidate && break
done
"${RUN[@]}" "$PGBIN/initdb" -D "$WORK/pg" -A trust -U skyhop -E UTF8 --locale=C >/dev/null
"${RUN[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -w -l "$WORK/pg.log" \
    -o "-c listen_addresses=127.0.0.1 -p $PGPORT -k $WORK -c max_connections=300" start >/dev/null

KEY=$(printf 'f%.0s' $(seq 64))
UPLOAD_KEY=$(printf 'e%.0s' $(seq 64))

report() {  # $1: label, $2: wrk output
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  printf '%-34s %10s req/s   p99 %8s\n' "$1" "$rps" "$p99"
  if grep -q 'Non-2xx or 3xx responses' "$2"; then grep 'Non-2xx or 3xx responses' "$2" >&2; exit 1; fi
}

run_backend() {  # $1: label, $2: --db value
  taskset -c "$SERVER_CPUS" "$SERVER" --port 0 --db "$2" --rate 0 --device-rate 0 --name-rate 0 \
      --threads $((CONNECTIONS + 16)) > "$WORK/server.out" 2> "$WORK/server.err" &
  SERVER_PID=$!
  local port=
  for _ in $(seq 200); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/server.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "$1: skyhop-server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
  local base="http://127.0.0.1:$port/v1/leaderboards"
  for i in $(seq 1000); do
    [ "$i" = 1 ] || echo next
    printf 'url = "%s/%s/entries"\ndata = "{\\"name\\":\\"player%04d\\",\\"score\\":%d,\\"device\\":\\"seed-device-%06d\\"}"\nheader = "Content-Type: application/json"\noutput = "/dev/null"\n' \
      "$base" "$KEY" "$i" $((i * 37 % 5000)) "$i"
  done > "$WORK/seed.curl"
  curl -s -K "$WORK/seed.curl"
  taskset -c "$WRK_CPUS" wrk -t2 -c"$CONNECTIONS" -d"${DURATION}s" --latency "$base/$KEY/entries" > "$WORK/fetch.txt"
  report "$1: fetch 1,000-entry board" "$WORK/fetch.txt"
  taskset -c "$WRK_CPUS" wrk -t2 -c"$CONNECTIONS" -d"${DURATION}s" --latency -s bench/server/upload-new.lua \
      "$base/$UPLOAD_KEY/entries" > "$WORK/upload.txt"
  report "$1: upload, new names" "$WORK/upload.txt"
  kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=
}

echo "wrk -t2 -c$CONNECTIONS -d${DURATION}s on cores $WRK_CPUS, server on cores $SERVER_CPUS (PostgreSQL unpinned)"
run_backend sqlite "$WORK/bench.db"
run_backend postgresql "postgresql://skyhop@127.0.0.1:$PGPORT/postgres"
