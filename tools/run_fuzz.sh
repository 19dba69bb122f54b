#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for a bounded time from the committed corpus.
#
#   tools/run_fuzz.sh SECONDS [TARGET...]
#
# New inputs found go to build-fuzz/corpus/<target>/, never into the committed
# corpus; a crash leaves its input in build-fuzz/findings/ and fails the run: copy
# it into tests/fuzz/corpus/<target>/ with the fix, so it stays found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFRAGDECK_FUZZ=ON -DFRAGDECK_TESTS=OFF -DFRAGDECK_BENCH=OFF -DFRAGDECK_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets >/dev/null

if [ $# -eq 0 ]; then
    set -- $(ls tests/fuzz/corpus)
fi
mkdir -p build-fuzz/findings
status=0
for target in "$@"; do
    mkdir -p "build-fuzz/corpus/$target"
    log="build-fuzz/$target.log"
    if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/${target}-" \
        "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} runs, no crash"
    else
        echo "fuzz $target: FAILED (see $log)"
        grep -E 'ERROR|property broken|SUMMARY' "$log" | head -5 || true
        status=1
    fi
done
exit "$status"
