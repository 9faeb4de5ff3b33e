#!/bin/sh
# Builds the unsolicited-datagram fuzz target with clang (libFuzzer + AddressSanitizer) in
# its own build directory and runs it for SECONDS (default 60) on a fresh seed corpus.
#   fuzz/run_fuzz.sh [SECONDS]      FUZZ_BUILD_DIR overrides the build directory.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null

corpus="$build/corpus"
mkdir -p "$corpus"
python3 "$here/make_seeds.py" "$build/seeds"
# The codec's library must not read the host's MIB and configuration files while fuzzing.
MIBS= ASAN_OPTIONS=detect_leaks=0 "$build/fuzz_unsolicited" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    "$corpus" "$build/seeds"
