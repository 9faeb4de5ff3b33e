#!/bin/sh
# Builds the station as it was before the poll engine (one poll thread, one socket and one
# synchronous hand-over per row of the hosts view; one recvfrom per trap), so that
# hosts_bench.sh and traps_bench.sh can run it beside today's in the same run. The sources of
# REV are unpacked into DIR/tree; the bench drivers of this tree replace theirs (they use only
# what both designs have); then the programs the benchmarks run are built in DIR.
#
#   bench/build_baseline.sh [REV] [DIR]
#
# REV defaults to the last commit before the poll engine, DIR to build/baseline. Needs git and
# the build tools of the project; takes a few minutes on two cores.
set -eu

rev=${1:-542cff4}
dir=${2:-build/baseline}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

rm -rf "$dir/tree"
mkdir -p "$dir/tree"
git -C "$root" archive "$rev" | tar -x -C "$dir/tree"
cp "$root/bench/hosts_bench.cpp" "$root/bench/traps_sender.cpp" "$dir/tree/bench/"

launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S "$dir/tree" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOREL_BUILD_TESTS=OFF $launcher >/dev/null
cmake --build "$dir" -j2 --target hosts_bench vantorel-cli vantorel-devsim traps_sender
echo "baseline $(git -C "$root" rev-parse --short "$rev") built in $dir/bin"
