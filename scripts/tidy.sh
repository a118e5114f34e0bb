#!/usr/bin/env bash
# clang-tidy with .clang-tidy's checks over the core (common, settings, poll, world, bot): every
# source, and the core's headers they include. Any finding fails the run.
#
#   bash scripts/tidy.sh            with the compile commands of the folder build
#   BUILD_DIR=other bash scripts/tidy.sh
#
# The build folder is configured first when it has no compile_commands.json yet.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    # shellcheck disable=SC2086 # CMAKE_ARGS holds several arguments
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
fi

mapfile -t sources < <(git ls-files 'common/*.cpp' 'settings/*.cpp' 'poll/*.cpp' 'world/*.cpp' \
    'bot/*.cpp')
# clang-tidy counts what it kept quiet (other folders' headers) on stderr; only findings matter.
if printf '%s\0' "${sources[@]}" | xargs -0 -n 4 -P "$(nproc)" clang-tidy --quiet -p "$build" \
    2> >(grep -v ' warnings\? generated\.$' >&2); then
    echo "clang-tidy: no findings in ${#sources[@]} core sources"
else
    echo "clang-tidy found problems in the core (see above)" >&2
    exit 1
fi
