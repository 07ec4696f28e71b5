#!/usr/bin/env bash
# The card benchmark, in one command:
#
#   bench/card_benchmark.sh [BUILD_DIR [JOBS]]   (default: build-bench, and
#                                               the program's own number)
#
# Builds the release torvanel-card and torvanel_card_bench in BUILD_DIR and
# runs the driver in a fresh temporary folder: a file of 1,000,000 rows
# (the benchmark's running lines, an identifier each) rated with standard
# input and output redirected to files, alternated 21 times with cat
# copying the same output bytes (goal: the ratio of the medians at most 2;
# cat of the input is shown beside it for scale), and the peak resident
# memory after 1,000,000 rows beside that after 10,000 (goal: at most
# 2 MiB, and flat). It prints a Markdown table and exits with 1 when a goal
# is missed. Run it when the machine is quiet. The first line names the
# CPUs that the runs may use (those of its affinity: taskset -c 2-14 leaves
# 13) and the jobs every run is given: JOBS, or else the program's own
# choice, one per CPU up to 10 (kMostAutomaticJobs in card/card_run.h).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cpus=$(nproc)
jobs=${2:-$((cpus < 10 ? cpus : 10))}

source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVANEL_TESTS=OFF -DTORVANEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvanel-card torvanel_card_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "torvanel-card benchmark, $(date -u +%Y-%m-%d), $cpus CPUs, $jobs jobs, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/torvanel_card_bench" --jobs="$jobs" "$(realpath "$build/torvanel-card")" "$work"
