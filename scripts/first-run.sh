#!/usr/bin/env bash
# The settings of a first run, for the sample universe and the local update site: when the
# program's folder has no config.ini yet, writes one (readable by its owner only, since it holds
# the sample privilege password until the first Start) whose voting file is a sample poll in the
# home folder, made from samples/sample-poll.txt when it is not there yet. An existing config.ini
# or sample poll is never touched.
#
#   bash scripts/first-run.sh BIN_DIR UNIVERSE_PORT SITE_PORT [BOARD_PORT]
# BOARD_PORT (6672 unless given) is the results board's, whose address goes to [Board] Url.
set -euo pipefail
cd "$(dirname "$0")/.."

BIN=$1
UNIVERSE_PORT=$2
SITE_PORT=$3
BOARD_PORT=${4:-6672}
CONFIG="$BIN/config.ini"
POLL="${HOME:?}/tallyhand-sample-poll.txt"

if [ -e "$CONFIG" ] || [ -L "$CONFIG" ]; then
    exit 0
fi

# noclobber: a file is created only where nothing stands, not even a link, so nothing that is
# already there is written through.
if [ ! -e "$POLL" ] && [ ! -L "$POLL" ]; then
    (set -o noclobber; cat samples/sample-poll.txt >"$POLL") || echo "Could not create $POLL." >&2
fi

(
    umask 077
    set -o noclobber
    printf '%s\r\n' \
        '[BotInfo]' 'Name=Tallyhand' 'Citnum=1001' 'PPW=tally-bot-1001' 'World=Tallyville' \
        'Location=0n 0w 0a 0' 'Avatar=0' "FileName=$POLL" \
        '[Universe]' "Address=127.0.0.1:$UNIVERSE_PORT" \
        '[Update]' "Site=http://127.0.0.1:$SITE_PORT" \
        '[Board]' "Url=http://127.0.0.1:$BOARD_PORT/" >"$CONFIG"
)
