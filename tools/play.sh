#!/usr/bin/env bash
# Opens the course in the desktop window (what `make play` runs once skyhop and skyhop-server are
# built). When the settings name a leaderboard server on this machine that is not answering, a
# skyhop-server is started there for as long as the game runs, with its database beside the
# player's saves, and stopped when the game ends.
# The server takes the course's board only with runs it re-runs itself (--verify-board); set
# PLAY_VERIFY=0 to have it take plain scores.
#   tools/play.sh [--check-display]  (BUILD=build SETTINGS=assets/settings.json; extra skyhop options in PLAY_ARGS)
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
SETTINGS=${SETTINGS:-assets/settings.json}
SCENE=assets/scenes/course.json
GAME=$BUILD/apps/skyhop/skyhop
SERVER=$BUILD/server/skyhop-server
DATA_DIR=${XDG_DATA_HOME:-$HOME/.local/share}/skyhop  # where the game keeps its saves too

# SDL needs a display to open the window; without one the game would only fail after building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make play: no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "  Run it from a desktop session, or under a virtual display: xvfb-run -a make play" >&2
  echo "  Without a display, the course runs headless: make sim, then see README, \"The simulator\"." >&2
  exit 1
fi
[ "${1:-}" = "--check-display" ] && exit 0

# The board's address from the settings, e.g. "http://127.0.0.1:8080" (scheme, host, optional port).
url=$(grep -o '"leaderboardUrl"[[:space:]]*:[[:space:]]*"[^"]*"' "$SETTINGS" | sed 's/.*"\([^"]*\)"$/\1/')
board=$(grep -o '"leaderboardPublicKey"[[:space:]]*:[[:space:]]*"[0-9a-f]\{64\}"' "$SETTINGS" | sed 's/.*"\([^"]*\)"$/\1/')
host=""; port=""
if [[ $url =~ ^http://(127\.[0-9]+\.[0-9]+\.[0-9]+|localhost|\[::1\])(:([0-9]+))?/?$ ]]; then
  host=${BASH_REMATCH[1]}
  port=${BASH_REMATCH[3]:-80}
fi

server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    echo "The leaderboard server on $host:$port has stopped."
  fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

answering() { (exec 3<>"/dev/tcp/${host//[\[\]]/}/$port") 2>/dev/null; }

if [ -n "$host" ]; then
  if answering; then
    echo "Leaderboard: the server already running at $url"
  else
    mkdir -p "$DATA_DIR"
    server_log="$DATA_DIR/leaderboard-server.log"
    verify=()
    if [ "${PLAY_VERIFY:-1}" != 0 ] && [ -n "$board" ]; then verify=(--verify-board "$board=$SCENE"); fi
    "$SERVER" --host "${host//[\[\]]/}" --port "$port" --db "$DATA_DIR/leaderboard.db" --access-log off "${verify[@]}" >"$server_log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do  # up to 5 s for its "listening on" line
      grep -q '^listening on' "$server_log" 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q '^listening on' "$server_log"; then
      echo "Leaderboard: started skyhop-server at $url for this game (database $DATA_DIR/leaderboard.db)"
      [ ${#verify[@]} -gt 0 ] && echo "  The course's board takes a time only with the run's recording, which the server re-runs (PLAY_VERIFY=0: plain scores)."
    else
      echo "Leaderboard: skyhop-server did not start at $url; playing without the online board:" >&2
      sed 's/^/  /' "$server_log" >&2
      server_pid=""
    fi
  fi
elif [ -n "$url" ]; then
  echo "Leaderboard: $url (from $SETTINGS)"
fi

cat <<EOF
The course opens in a 1280x720 window titled "Skyhop" on display ${DISPLAY:-$WAYLAND_DISPLAY}.
Reach the end of level 11 as fast as you can; falling or touching a hazard sends you back to
the level's start. Controls (README, "Controls"):
  move          W A S D or the arrow keys     left stick
  look          hold the left mouse button and move the mouse
  jump          Space                         south button (A / cross)
  sprint        Shift                         right shoulder
  crouch        Ctrl                          east button (B / circle)
  lock on       middle mouse button           right stick press
  pause, skip   Escape frees the mouse, then click the buttons at the top right
Close the window to quit.
EOF

# Not exec: the trap must stop the server when the game ends.
# shellcheck disable=SC2086  # PLAY_ARGS is a list of options
"$GAME" --scene "$SCENE" --settings "$SETTINGS" ${PLAY_ARGS:-}
status=$?
exit $status
