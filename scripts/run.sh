#!/usr/bin/env bash
# Installs what is missing, builds, starts a local universe, a local update site and the results
# board on the loopback interface, and opens Tallyhand. Everything it started stops when the
# program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BIN="$PWD/${BUILD_DIR:-build}/bin"
UNIVERSE_PORT=${UNIVERSE_PORT:-6670}
SITE_PORT=${SITE_PORT:-6671}
BOARD_PORT=${BOARD_PORT:-6672}
LOGS=$(mktemp -d)

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$LOGS"
}
trap cleanup EXIT INT TERM

# start NAME COMMAND...: runs a server in the background and waits for its "listening on" line.
start() {
    local name=$1
    shift
    "$@" >"$LOGS/$name.log" 2>&1 </dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q '^listening on' "$LOGS/$name.log" && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "$name did not start:" >&2
    cat "$LOGS/$name.log" >&2
    exit 1
}

start tallyworld "$BIN/tallyworld" --universe "$PWD/samples/universe.ini" --port "$UNIVERSE_PORT"
start tallysite "$BIN/tallysite" --root "$PWD/samples/site" --port "$SITE_PORT"

# A first run gets settings for the sample universe and a sample poll; an existing config.ini
# is left alone.
bash scripts/first-run.sh "$BIN" "$UNIVERSE_PORT" "$SITE_PORT" "$BOARD_PORT"

echo "Universe on 127.0.0.1:$UNIVERSE_PORT, update site on 127.0.0.1:$SITE_PORT."

# The results board follows the voting file that config.ini names, once that file exists.
VOTING_FILE=$(sed -n 's/^FileName=//p' "$BIN/config.ini" 2>/dev/null | tr -d '\r' | head -n 1)
if [ -n "$VOTING_FILE" ] && [ -f "$VOTING_FILE" ]; then
    start tallyboard "$BIN/tallyboard" --voting-file "$VOTING_FILE" --listen "127.0.0.1:$BOARD_PORT"
    echo "Results board on http://127.0.0.1:$BOARD_PORT/ (Voting > Open Results Board)."
else
    echo "No results board: config.ini names no voting file that exists yet."
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running on a virtual screen (xvfb-run)."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/tallyhand"
else
    "$BIN/tallyhand"
fi
