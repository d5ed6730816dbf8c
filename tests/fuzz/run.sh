#!/bin/sh
# Builds the list fuzzer with clang and runs it for a while over the seed
# corpus. Usage: run.sh BUILD_DIR [SECONDS]
# New inputs go to BUILD_DIR/corpus; a crash leaves its input in BUILD_DIR.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$build/corpus"
cd "$build"
./fuzz_lists -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 corpus "$here/corpus"
