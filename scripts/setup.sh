#!/usr/bin/env bash
# Installs every Debian package the project needs and builds it (--no-build: installs only).
# With TALLY_TEST_PACKAGES=1 (scripts/test.sh sets it) the packages only the tests need are
# installed too, so that running the program never downloads a browser. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl1-mesa-dev qtkeychain-qt6-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    fonts-liberation xvfb xauth xdotool x11-utils imagemagick
    dbus dbus-x11 gnome-keyring clang-format git dpkg-dev
    libmicrohttpd-dev
)
# Only for the tests: headless chromium and its WebDriver, for the results board's page.
TEST_PACKAGES=(chromium chromium-driver)
[ "${TALLY_TEST_PACKAGES:-}" = 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--no-build" ] && exit 0

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
