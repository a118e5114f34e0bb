#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer + UBSan) in their own
# build folder and runs each one for a bounded time, starting from its seed files.
#
#   bash scripts/fuzz.sh                 every target, 60 seconds each
#   bash scripts/fuzz.sh 10              every target, 10 seconds each
#   bash scripts/fuzz.sh 300 protocol_line_fuzz
#
# FUZZ_BUILD_DIR (default build-fuzz) and CMAKE_ARGS are passed on to CMake. Inputs that widen
# coverage collect in FUZZ_BUILD_DIR/corpus/<target>, so a second run starts where the first
# stopped. An input that crashes a target or breaks one of its checks is kept as
# FUZZ_BUILD_DIR/crashes/<target>-crash-...; run the target with that file to see it again. Any
# such input fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
    targets=(ini_document_fuzz results_section_fuzz update_descriptor_fuzz protocol_line_fuzz)

# Longest input each target tries: enough for a section past the INI key index's threshold
# (4096 bytes) and for a line past the protocol's limit (16384 bytes).
declare -A max_len=(
    [ini_document_fuzz]=12000
    [results_section_fuzz]=8192
    [update_descriptor_fuzz]=4096
    [protocol_line_fuzz]=40000
)
# Files of samples/ that a target starts from besides its own seeds in tests/fuzz/corpus.
declare -A samples=(
    [ini_document_fuzz]="samples/sample-poll.txt samples/sample-votes.txt samples/universe.ini"
    [results_section_fuzz]="samples/sample-votes.txt"
    [update_descriptor_fuzz]="samples/site/current.txt"
    [protocol_line_fuzz]=""
)

build=${FUZZ_BUILD_DIR:-build-fuzz}
# shellcheck disable=SC2086 # CMAKE_ARGS holds several arguments
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTALLY_FUZZ=ON -DTALLY_GUI=OFF -DTALLY_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/crashes"
failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    # shellcheck disable=SC2086 # the list of sample files
    [ -z "${samples[$target]:-}" ] || cp ${samples[$target]} "$corpus/"
    echo "== $target: ${seconds} s"
    if ! "$build/bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" \
        -timeout=25 -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
        "$corpus" "tests/fuzz/corpus/${target%_fuzz}"; then
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs in $build/crashes)" >&2
    exit 1
fi
echo "fuzzing: no faults in ${targets[*]} (${seconds} s each)"
