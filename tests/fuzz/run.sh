#!/bin/sh
# Builds the list fuzzer with clang and runs it for a while over the seed
# corpus. Usage: run.sh BUILD_DIR [SECONDS]
# New inputs go to BUILD_DIR/corpus; a crash leaves its input in BUILD_DIR.
# Exits with 77 (a skip for CTest) when clang cannot build a libFuzzer target.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
mkdir -p "$build/corpus"
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
        clang++ -fsanitize=fuzzer -x c++ - -o "$build/probe" 2>/dev/null; then
    echo "clang++ with libFuzzer (libclang-rt-14-dev) is not installed: not fuzzing"
    exit 77
fi
generator=
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator="-G Ninja"
cmake -S "$here" -B "$build" $generator -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
cd "$build"
./fuzz_lists -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 corpus "$here/corpus"
