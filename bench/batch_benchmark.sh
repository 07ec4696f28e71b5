#!/usr/bin/env bash
# The end-to-end batch benchmark, in one command:
#
#   bench/batch_benchmark.sh [BUILD_DIR]        (default: build-bench)
#
# Builds the release executable (CMake, Release, TORVANEL_BENCH=ON) and the
# benchmark drivers in BUILD_DIR, and runs torvanel_batch_bench in a fresh
# temporary folder. That driver measures every figure side by side with its
# yardstick, in one run, as ratios where it is a time:
#   - an answer file of 10,000 calculations (2 at the printed-answer
#     question, a running line, its variant, an empty line at the pause, and
#     3 to start over between them; the last start-over answer is 2) run with
#     standard input and output redirected to files, alternated 101 times
#     with cat copying the same output bytes: the ratio of the medians
#     (goal: at most 2);
#   - the start-up of a run on an empty answer file (it ends at once with
#     "Input past end of file"), alternated 1001 times with /bin/true: the
#     ratio of the medians (goal: at most 1.3);
#   - the peak resident memory (GNU time) after 10,000 calculations, lowest,
#     median and highest of 15 runs, beside those of 5,000 calculations, of
#     one and of true (goal: at most 2 MiB, and no more after 10,000 than
#     after 5,000: the input and output blocks fill in the first 2,500);
#   - the bytes sent to an 80 x 25 terminal while the worked example is typed
#     key by key: the most for one character typed at the end of an entry
#     (goal: at most 2), and everything from the Enter after 2 to the
#     "Press ENTER" wait (goal: at most 400).
# It prints a Markdown table and exits with 1 when a goal is missed. The
# machine may be shared with other work: run it when it is quiet, and look at
# the spread of repeated runs before believing a ratio near its goal.
#
# The microbenchmarks (Google Benchmark) are built beside it:
#   BUILD_DIR/torvanel_bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVANEL_TESTS=OFF -DTORVANEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvanel torvanel_batch_bench torvanel_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "TORVANEL batch benchmark, $(date -u +%Y-%m-%d), $(nproc) CPUs, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/torvanel_batch_bench" "$(realpath "$build/torvanel")" /bin/true "$work"
