#!/usr/bin/env bash
# Installs what the programs need, builds them, starts a local universe, a local update site and
# the results board on the loopback interface, and opens Tallyhand. Everything it started stops
# when the program ends, or on Ctrl+C.
#
#   bash scripts/run.sh              the program with its windows (needs a desktop)
#   bash scripts/run.sh --headless   tallybot, the bot without windows, instead of the program
#   bash scripts/run.sh --help       this text
#
# UNIVERSE_PORT (default 6670), SITE_PORT (default 6671), BOARD_PORT (default 6672) and BUILD_DIR
# (default build) may be set; TALLY_SKIP_SETUP=1 uses the programs of BUILD_DIR as they stand
# (installs and builds nothing).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
}

headless=0
case "${1:-}" in
    "") ;;
    --headless) headless=1 ;;
    --help | -h)
        usage
        exit 0
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac

# The windows need a desktop; without one nobody could press Start, so say what works instead.
if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'EOF'
No display found: Tallyhand's windows need a desktop.
To run the poll bot without windows against the sample universe, use:

    bash scripts/run.sh --headless
EOF
    exit 1
fi

[ "${TALLY_SKIP_SETUP:-0}" = 1 ] || bash scripts/setup.sh --programs

BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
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
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start NAME COMMAND...: runs a server in the background and waits for its "listening on" line.
start() {
    local name=$1
    shift
    "$@" >"$LOGS/$name.log" 2>&1 </dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        # -s: the log may not exist yet, until the server's shell has opened it.
        grep -qs '^listening on' "$LOGS/$name.log" && return 0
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
CONFIG="$BIN/config.ini"
# config_value KEY: the first value of KEY in config.ini, without the line's CR; empty without one.
config_value() {
    sed -n "s/^$1=//p" "$CONFIG" 2>/dev/null | tr -d '\r' | head -n 1
}

echo "Universe on 127.0.0.1:$UNIVERSE_PORT, update site on 127.0.0.1:$SITE_PORT."

# The results board follows the voting file that config.ini names, once that file exists.
VOTING_FILE=$(config_value FileName)
if [ -n "$VOTING_FILE" ] && [ -f "$VOTING_FILE" ]; then
    start tallyboard "$BIN/tallyboard" --voting-file "$VOTING_FILE" --listen "127.0.0.1:$BOARD_PORT"
    echo "Results board on http://127.0.0.1:$BOARD_PORT/ (Voting > Open Results Board)."
else
    echo "No results board: config.ini names no voting file that exists yet."
fi

if [ $headless -eq 1 ]; then
    # The bot takes its password from the environment, a password file or the password store.
    # A config.ini that still holds it in clear text (the first run's sample settings) hands it
    # over through the environment, never the command line.
    if [ -z "${TALLY_PRIVILEGE_PASSWORD:-}" ]; then
        kept=$(config_value PPW)
        [ -z "$kept" ] || export TALLY_PRIVILEGE_PASSWORD="$kept"
    fi
    echo "tallybot runs the poll; Ctrl+C stops it, the universe, the update site and the board."
    "$BIN/tallybot" --config "$CONFIG" </dev/null &
    pids+=($!)
    status=0
    wait "${pids[-1]}" || status=$?
    exit $status
fi
"$BIN/tallyhand"
