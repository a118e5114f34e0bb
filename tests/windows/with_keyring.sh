#!/bin/sh
# Inside a private session bus: a throw-away keyring in a temporary home, unlocked with a
# throw-away password, then the command. The keyring daemon ends with the session bus.
home=$(mktemp -d) || exit 1
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" || exit 1
printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
"$@"
status=$?
rm -rf "$home"
exit $status
