#!/usr/bin/env bash
# A board of 1,000,000 entries (written straight into the database in one transaction), fetched
# as the game does: the ten best and one player's own entry with its rank. Each wrk request asks
# around a random player, so nearly every answer is read from the index, not from the cache.
# The rank comes from the board's counts per score bucket plus the entries tied on score, so it
# costs about the same at 10,000 entries (ENTRIES=10000) as at a million.
# Prints wrk's latency percentiles and the size of one answer.
#   bash bench/server/top-board.sh            (ENTRIES=1000000 DURATION=10 CONNECTIONS=16 BUILD=build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
ENTRIES=${ENTRIES:-1000000}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-16}
SERVER=$BUILD/server/skyhop-server
KEY=$(printf 'b%.0s' $(seq 64))
WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

start_server() {
  "$SERVER" --port 0 --db "$WORK/board.db" --access-log off --rate 0 --device-rate 0 --name-rate 0 \
    >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.out")
    [ -n "$PORT" ] && return
    sleep 0.1
  done
  echo "server did not start" >&2; cat "$WORK/server.out" >&2; exit 1
}
stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=; }

# The server makes the schema and the board; the rest goes in directly.
start_server
curl -sf -o /dev/null -H 'Content-Type: application/json' \
  -d '{"name":"first","score":1,"device":"device-bench-0123456789"}' \
  "http://127.0.0.1:$PORT/v1/leaderboards/$KEY/entries"
stop_server
time sqlite3 "$WORK/board.db" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ENTRIES)
INSERT INTO entries (board_id, name, score, date_ms, owner_salt, owner_hash, skeleton, created_ms)
SELECT (SELECT id FROM boards WHERE public_key = '$KEY'), 'p' || i, 10 + abs(random() % 100000), i,
       randomblob(16), randomblob(32), 'p' || i, i FROM n;
-- The counts per score bucket the server keeps with every change (server/RankCounts.h).
DELETE FROM rank_counts;
INSERT INTO rank_counts SELECT board_id, 0, score, COUNT(*) FROM entries GROUP BY board_id, score;
INSERT INTO rank_counts SELECT board_id, 1, score >> 8, COUNT(*) FROM entries GROUP BY board_id, score >> 8;
INSERT INTO rank_counts SELECT board_id, 2, score >> 16, COUNT(*) FROM entries GROUP BY board_id, score >> 16;
INSERT INTO rank_counts SELECT board_id, 3, score >> 24, COUNT(*) FROM entries GROUP BY board_id, score >> 24;
UPDATE boards SET version = version + 1;
COMMIT;
SQL
start_server
BASE="http://127.0.0.1:$PORT/v1/leaderboards/$KEY/entries"
echo "answer bytes (top=10&around=p$((ENTRIES / 2))): $(curl -sf "$BASE?top=10&around=p$((ENTRIES / 2))" | wc -c)"
cat >"$WORK/around.lua" <<LUA
math.randomseed(os.time())
request = function()
  return wrk.format("GET", "/v1/leaderboards/$KEY/entries?top=10&around=p" .. math.random(1, $ENTRIES))
end
LUA
wrk -t2 -c"$CONNECTIONS" -d"${DURATION}s" --latency -s "$WORK/around.lua" "$BASE" | sed -n '/Latency Distribution/,/Requests\/sec/p'
