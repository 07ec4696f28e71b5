#!/usr/bin/env bash
# The end-to-end batch benchmark, in one command:
#
#   bench/batch_benchmark.sh [BUILD_DIR]        (default: build-bench)
#
# Builds the release executable (CMake, Release, TORVANEL_BENCH=ON), the
# benchmark drivers and a minimal C++ program in BUILD_DIR, and runs
# torvanel_batch_bench in a fresh temporary folder. That driver:
#   - writes an answer file of 10,000 calculations (2 at the printed-answer
#     question, a running line, its variant, an empty line at the pause, and
#     3 to start over between them; the last start-over answer is 2);
#   - runs torvanel on it with standard input and output redirected to files,
#     and cat copying the same output bytes, alternately, 41 times each, and
#     takes the medians: their ratio and the output bytes per second;
#   - reports the peak resident memory of that run and of a run of one
#     calculation (GNU time), lowest, median and highest of 9 runs each;
#   - times 401 runs of torvanel on an empty input (it ends at once with
#     "Input past end of file") against 401 runs of the minimal program
#     (medians);
#   - counts the bytes sent to an 80 x 25 terminal while one screen answer
#     is typed a key at a time: the most for one character typed at the end
#     of an entry, the whole answer, and the finished screen drawn anew.
# It prints a Markdown table and exits with 1 when a target is missed:
# batch at most 4x cat, peak memory at most 8 MiB and the same after 10,000
# calculations as after one, start-up at most 2x the minimal program, at most
# 16 bytes for a typed character.
#
# The microbenchmarks (Google Benchmark) are built beside it:
#   BUILD_DIR/torvanel_bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVANEL_TESTS=OFF -DTORVANEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvanel torvanel_batch_bench torvanel_bench torvanel_minimal_program >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "TORVANEL batch benchmark, $(date -u +%Y-%m-%d), $(nproc) CPUs, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/torvanel_batch_bench" "$(realpath "$build/torvanel")" "$(realpath "$build/torvanel_minimal_program")" "$work"
