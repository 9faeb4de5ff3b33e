#!/bin/sh
# Builds the libFuzzer targets with clang (coverage instrumentation, AddressSanitizer and
# UBSan over the whole core library) in their own build directory and runs each for SECONDS
# (default 60) on its seed corpus. Stops with a failure when any target found a crash.
#
#   fuzz/run_fuzz.sh [SECONDS [TARGET...]]
#
# Targets (all by default):
#   fuzz_unsolicited   a datagram arriving unasked at the trap port (discovery, trap lines)
#   fuzz_host_file     bytes imported as a host table file; what is accepted must round-trip
#   fuzz_trap_log      bytes as the trap log file, a trap line appended, the log saved
#   fuzz_oid_replies   agents' answers to the request manager, the row polls and the displays
#   fuzz_firmware_image  bytes as a firmware image, checked as the station checks it
#   fuzz_tftp_client   a TFTP server's answers to the client's upload (no sockets)
#
# FUZZ_BUILD_DIR overrides the build directory (build-fuzz). The corpus of each target grows
# in $FUZZ_BUILD_DIR/corpus/TARGET; a crash leaves its input as
# $FUZZ_BUILD_DIR/artifacts/TARGET-crash-... (replay: $FUZZ_BUILD_DIR/bin/TARGET FILE).
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=${*:-fuzz_unsolicited fuzz_host_file fuzz_trap_log fuzz_oid_replies fuzz_firmware_image fuzz_tftp_client}

launcher=
command -v ccache >/dev/null 2>&1 && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
generator=
command -v ninja >/dev/null 2>&1 && [ ! -f "$build/Makefile" ] && generator="-G Ninja"
mkdir -p "$build"
# shellcheck disable=SC2086
if ! { cmake -S "$root" -B "$build" $generator $launcher -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON -DVANTOREL_BUILD_GUI=OFF \
        -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF &&
    cmake --build "$build" -j "${JOBS:-2}" --target $targets; } >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    echo "building the fuzz targets failed" >&2
    exit 1
fi

# Datagram seeds are captured from Net-SNMP's tools; the file targets' seeds are kept in
# fuzz/seeds/TARGET.
case " $targets " in
*" fuzz_unsolicited "*)
    mkdir -p "$build/seeds/fuzz_unsolicited"
    python3 "$here/make_seeds.py" "$build/seeds/fuzz_unsolicited" >/dev/null ;;
esac

# The codec's library must not read the host's MIB and configuration files while fuzzing.
export MIBS=
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=
mkdir -p "$build/artifacts"
for target in $targets; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    seeds=
    for dir in "$here/seeds/$target" "$build/seeds/$target"; do
        [ -d "$dir" ] && seeds="$seeds $dir"
    done
    echo "== $target: ${seconds}s"
    # shellcheck disable=SC2086
    if ! "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$corpus" $seeds 2>"$build/$target.log"; then
        tail -n 60 "$build/$target.log"
        failed="$failed $target"
        continue
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
done
if [ -n "$failed" ]; then
    echo "fuzzing found a failure in:$failed (inputs in $build/artifacts)" >&2
    exit 1
fi
