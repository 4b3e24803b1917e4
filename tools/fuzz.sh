#!/bin/sh
# Builds the fuzz targets with clang and runs each for a few seconds on its
# seed corpus (copied, so the repository's corpus stays as it is).
#   tools/fuzz.sh [seconds per target]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build-fuzz}
tools/install-deps.sh ci
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSORVANTI_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_inifile fuzz_totaltext
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in fuzz_inifile fuzz_totaltext; do
    mkdir -p "$work/$target"
    cp fuzz/corpus/$target/* "$work/$target/"
    echo "fuzzing $target for ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work/$target" >"$work/$target.log" 2>&1; then
        cat "$work/$target.log"
        for crash in "$work"/crash-* "$work"/timeout-* "$work"/oom-*; do
            [ -e "$crash" ] && { echo "input: $crash"; od -c "$crash" | head -20; }
        done
        exit 1
    fi
    tail -1 "$work/$target.log"
done
