#!/usr/bin/env bash
# Builds the tests with sanitizers in a build directory of their own and runs the whole suite
# there (after scripts/test.sh, which installs what is missing).
#   bash scripts/test-sanitized.sh [address|thread] [ctest arguments...]
#     address  AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer (build-asan)
#     thread   ThreadSanitizer (build-tsan)
# A debug build at -O1 with line tables only (assertions on, stack traces with lines, a third
# less to compile than full debug information); no benchmarks. SANITIZE_BUILD_DIR overrides
# the build directory, JOBS the build's parallelism, TEST_JOBS the suite's. LABELS="peer gui"
# builds and runs only the test programs with one of those labels, without the package's
# tests (what CI's ThreadSanitizer stage does). The run-time options are set here; the
# suppressions (third-party noise only) are in tests/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kind=${1:-address}
[ $# -gt 0 ] && shift
case "$kind" in
address) build_dir=${SANITIZE_BUILD_DIR:-build-asan} ;;
thread) build_dir=${SANITIZE_BUILD_DIR:-build-tsan} ;;
*) echo "usage: $0 [address|thread] [ctest arguments...]" >&2; exit 2 ;;
esac
supp="$root/tests/sanitizers"

# Every program the tests start (station, tool, simulator) inherits these.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
# Qt, GLib and libsnmp are not instrumented: what they do through the interceptors is not
# reported (see tests/sanitizers/tsan.supp). QProcess starts programs with a vfork-like clone
# that shares the parent's memory until exec; the runtime then takes the parent for a forked
# child and would refuse its next thread (die_after_fork).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=$supp/tsan.supp"
# The codec's library reads no MIB files in any build.
export MIBS=

generator=()
command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ] && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Files compiled against a precompiled header are cached only with these (ccache's manual on
# precompiled headers): without them a second run compiled everything again. Nothing here
# uses __DATE__ or __TIME__, and the headers are included by -include, as ccache requires.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
labels=(${LABELS:-})
only=() select=()
if [ ${#labels[@]} -gt 0 ]; then
  only=(-DVANTOREL_PACKAGING_TESTS=OFF)
  select=(-L "$(IFS='|'; echo "${labels[*]}")")
else
  only=(-DVANTOREL_PACKAGING_TESTS=ON)
fi
cmake -S . -B "$build_dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVANTOREL_SANITIZE="$kind" -DVANTOREL_BUILD_BENCH=OFF \
  -DVANTOREL_TEST_ONLY_LABELS="$(IFS=';'; echo "${labels[*]}")" "${only[@]}" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --timeout 600 -j "${TEST_JOBS:-2}" "${select[@]}" "$@"
