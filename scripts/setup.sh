#!/usr/bin/env bash
# Installs the Debian packages the project needs and builds it. Safe to run again.
#
#   bash scripts/setup.sh              every package; builds everything (programs, tests, benchmarks)
#   bash scripts/setup.sh --programs   only what the programs need; builds only the programs
#   bash scripts/setup.sh --no-build   every package; builds nothing
#
# BUILD_DIR (default build), BUILD_TYPE (default RelWithDebInfo) and CMAKE_ARGS are passed on to
# CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

# What building and running the programs needs.
RUN_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl1-mesa-dev qtkeychain-qt6-dev libmicrohttpd-dev
    fonts-liberation
)

# What the tests, the benchmarks, the screenshots and CI need besides (clang, its fuzzing
# runtime and clang-tidy for scripts/fuzz.sh and scripts/tidy.sh).
TEST_PACKAGES=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    dbus dbus-x11 gnome-keyring clang-format git dpkg-dev
    chromium chromium-driver
    clang libclang-rt-dev clang-tidy
)

# The programs, built by name when only they are wanted.
PROGRAMS=(tallyhand tallybot tallyworld tallyvisit tallysite tallypoll tallyboard)

mode=${1:-}
case "$mode" in
    "" | --no-build) packages=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    --programs) packages=("${RUN_PACKAGES[@]}") ;;
    *)
        echo "usage: bash scripts/setup.sh [--programs | --no-build]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "$mode" = "--no-build" ] && exit 0

BUILD_DIR=${BUILD_DIR:-build}
# shellcheck disable=SC2086 # CMAKE_ARGS holds several arguments
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
if [ "$mode" = "--programs" ]; then
    cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${PROGRAMS[@]}"
else
    cmake --build "$BUILD_DIR" -j "$(nproc)"
fi
