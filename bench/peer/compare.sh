#!/usr/bin/env bash
# Our figures beside the peer's (Debian's godot3-server running ../shared/bench-peers/godot),
# measured in the same run, interleaved round by round, on the same pinned cores; prints the
# median of each and the ratio peer / ours.
#
#   bench/peer/compare.sh                      # build/, cores 2,3, 3 rounds
#   CORES=4,5 ROUNDS=5 BUILD=build bench/peer/compare.sh
#   PEER=/path/to/bench-peers/godot bench/peer/compare.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build}
CORES=${CORES:-2,3}
ROUNDS=${ROUNDS:-3}
PEER=${PEER:-/work/shared/bench-peers/godot}
GODOT=${GODOT:-godot3-server}
PIN=(taskset -c "$CORES")

if ! command -v "$GODOT" >/dev/null || [ ! -f "$PEER/bench.gd" ]; then
  echo "peer comparison skipped: needs $GODOT and the peer's harness in $PEER" >&2
  exit 0
fi

field() { grep -o "$1=[0-9.k]*" | head -1 | cut -d= -f2 | sed 's/k$/e3/'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for r in $(seq "$ROUNDS"); do
  for crowd in 0 1; do
    "${PIN[@]}" "$BUILD/bench/physics/bench_physics" --benchmark_repetitions=1 \
      --benchmark_filter="BM_PeerCourseMove/capsules:1000/crowd:$crowd/" 2>/dev/null |
      grep BM_PeerCourseMove | field us_per_move >> "$tmp/ours_move_$crowd"
    spawn=$([ "$crowd" = 1 ] && echo "--bench-spawn=15" || echo "")
    (cd "$PEER" && LANG=en_US.UTF-8 "${PIN[@]}" "$GODOT" --path . --fixed-fps 60 --bench-n=1000 $spawn 2>&1) |
      grep '^RESULT' > "$tmp/peer_line"
    field move_us < "$tmp/peer_line" >> "$tmp/peer_move_$crowd"
    [ "$crowd" = 0 ] && field frame_us < "$tmp/peer_line" >> "$tmp/peer_frame_1000"
  done
  (cd "$PEER" && LANG=en_US.UTF-8 "${PIN[@]}" "$GODOT" --path . --fixed-fps 60 --bench-n=100 2>&1) |
    grep '^RESULT' | field frame_us >> "$tmp/peer_frame_100"
  "${PIN[@]}" "$BUILD/bench/character/bench_character" --benchmark_filter='BM_CharacterFrame/(0|100|1000)$' \
    --benchmark_min_time=1 2>/dev/null > "$tmp/character"
  for n in 0 100 1000; do
    grep "BM_CharacterFrame/$n " "$tmp/character" | awk '{ print $2 }' >> "$tmp/ours_frame_$n"
  done
done

m() { median < "$tmp/$1"; }
echo "# $(date -u +%FT%TZ) cores $CORES, $ROUNDS rounds, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "| case | peer | Skyhop | peer / Skyhop |"
echo "|---|---:|---:|---:|"
row() { awk -v n="$1" -v p="$2" -v o="$3" -v u="$4" 'BEGIN { printf "| %s | %.2f %s | %.2f %s | %.1fx |\n", n, p, u, o, u, p / o }'; }
row "capsule move, spread, 1,000 capsules" "$(m peer_move_0)" "$(m ours_move_0)" us
row "capsule move, crowd, 1,000 capsules" "$(m peer_move_1)" "$(m ours_move_1)" us
row "character frame, 100 runners" "$(m peer_frame_100)" "$(m ours_frame_100)" us
row "character frame, 1,000 runners" "$(m peer_frame_1000)" "$(m ours_frame_1000)" us
awk -v a="$(m ours_frame_0)" -v b="$(m ours_frame_100)" -v c="$(m ours_frame_1000)" 'BEGIN {
  low = (b - a) / 100; high = (c - b) / 900
  printf "added cost per runner: %.2f us (0 to 100), %.2f us (100 to 1,000): %.2fx\n", low, high, high / low }'
