#!/usr/bin/env bash
# Fails when the components of a folder include each other in a loop. A header and the sources
# that include it first (their own header) count as one component; an edge is an include of
# another component's header from the same folder.
#
#   bash tools/checks/include-loops.sh bot
set -euo pipefail
cd "$(dirname "$0")/../.."
folder=${1:?usage: include-loops.sh FOLDER}

component() {
    local file=$1
    case "$file" in
        *.h) basename "$file" .h ;;
        *)
            local own
            own=$(grep -m1 -o "^#include \"$folder/[^\"]*\.h\"" "$file" | sed 's/.*\/\(.*\)\.h"/\1/')
            echo "${own:-$(basename "$file" .cpp)}"
            ;;
    esac
}

edges=$(
    for file in "$folder"/*.h "$folder"/*.cpp; do
        from=$(component "$file")
        echo "$from $from"
        grep -o "^#include \"$folder/[^\"]*\.h\"" "$file" | sed 's/.*\/\(.*\)\.h"/\1/' |
            while read -r to; do
                [ "$to" = "$from" ] || echo "$from $to"
            done
    done
)
if ! order=$(echo "$edges" | tsort 2>&1 >/dev/null) || [ -n "$order" ]; then
    echo "include loop among $folder/'s components:" >&2
    echo "$order" >&2
    exit 1
fi
echo "$folder: no include loop among $(echo "$edges" | awk '{print $1}' | sort -u | wc -l) components"
