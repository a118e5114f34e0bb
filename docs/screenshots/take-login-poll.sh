#!/bin/sh
# Takes the windows' screenshots under Xvfb with the real program against the simulated
# universe: login.png (the login window as loaded), poll-3.png and poll-12.png (the poll window
# after Start with a three-choice and a twelve-choice voting file).
#
#   docs/screenshots/take-login-poll.sh [BUILD_DIR]        (default: build)
#
# Run it inside xvfb-run, e.g.
#   xvfb-run -a -s "-screen 0 1280x1024x24" sh docs/screenshots/take-login-poll.sh build
# Needs xdotool and ImageMagick's import. The program is copied to a temporary folder and runs
# from there with its own config.ini, so nothing of the caller's is touched.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

# No secret store in this session (a keyring would ask for a password nobody types here): the
# privilege password comes from the throw-away config.ini, and nothing is kept of it.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus

work=$(mktemp -d)
world_pid=""
bot_pid=""
cleanup() {
    [ -n "$bot_pid" ] && kill "$bot_pid" 2>/dev/null || true
    [ -n "$world_pid" ] && kill "$world_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

crlf() { sed 's/$/\r/'; }

# Waits up to ten seconds for a window of that name and prints its id.
find_window() {
    i=0
    while [ $i -lt 100 ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "no window named $1" >&2
    return 1
}

# The universe, on a free port.
mkfifo "$work/world.out"
"$build/bin/tallyworld" --universe "$root/samples/universe.ini" --port 0 >"$work/world.out" &
world_pid=$!
read -r listening <"$work/world.out" || true
port=${listening##*:}
[ -n "$port" ] || { echo "tallyworld did not start" >&2; exit 1; }

# One run of the program: login window shot (optional), Start, poll window shot.
run_bot() {
    votes=$1
    shot=$2
    login_shot=${3:-}
    rm -rf "$work/bot"
    mkdir -p "$work/bot"
    cp "$build/bin/tallyhand" "$work/bot/"
    cp "$votes" "$work/bot/votes.txt"
    crlf >"$work/bot/config.ini" <<EOF
[Universe]
Address=127.0.0.1:$port
[BotInfo]
Citnum=1001
PPW=tally-bot-1001
World=Tallyville
Location=0n 0w 0a 0
Avatar=1
FileName=$work/bot/votes.txt
Name=Pollster
EOF
    "$work/bot/tallyhand" &
    bot_pid=$!
    login=$(find_window Login)
    sleep 0.5
    if [ -n "$login_shot" ]; then
        import -window "$login" "$login_shot"
    fi
    xdotool windowfocus --sync "$login" key Return
    poll=$(find_window "Quillmere Tallyhand")
    sleep 1
    import -window "$poll" "$shot"
    kill "$bot_pid"
    wait "$bot_pid" 2>/dev/null || true
    bot_pid=""
}

crlf >"$work/three.txt" <<'EOF'
[Choices]
Question=Which colour should the new plaza be?
Choice1=1: Red
Choice2=2: Blue
Choice3=3: Green
[Results]
1002=2
1003=1
1004=2
EOF

{
    echo "[Choices]"
    echo "Question=Which day suits the next meeting?"
    k=1
    for day in Monday Tuesday Wednesday Thursday Friday Saturday Sunday \
        "Monday week" "Tuesday week" "Wednesday week" "Thursday week" "Friday week"; do
        echo "Choice$k=$k: $day"
        k=$((k + 1))
    done
    echo "[Results]"
    echo "1002=3"
    echo "1003=3"
    echo "1004=5"
    echo "2001=1"
    echo "2002=9"
    echo "2003=3"
    echo "2004=12"
} | crlf >"$work/twelve.txt"

run_bot "$work/three.txt" "$here/poll-3.png" "$here/login.png"
run_bot "$work/twelve.txt" "$here/poll-12.png"
echo "screenshots written to $here"
