#!/usr/bin/env bash
# Builds the Debian package vantorel-manager_<version>_<arch>.deb into the top folder of the
# clone: installs what is missing, builds the programs (without the tests) in build-package/
# with Debian's hardening flags, and lets CPack make the package. Install it with
#   apt install ./vantorel-manager_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-package}
jobs=${JOBS:-$(nproc)}
# Debian's build flags (hardening: stack protector, fortify, relro, now).
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_BUILD_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target package_files
rm -f "$build_dir"/vantorel-manager_*.deb
(cd "$build_dir" && cpack -G DEB)
cp "$build_dir"/vantorel-manager_*.deb .
deb=$(ls "$build_dir"/vantorel-manager_*.deb)
echo "Made ${deb##*/}; install it with: apt install ./${deb##*/}"
