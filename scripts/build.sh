#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing (with apt-get), builds, then runs the main job or a test suite.
#   scripts/build.sh run        the command-line tool on the bundled example device
#   scripts/build.sh test       every test, with ctest
#   scripts/build.sh sanitize   every test again, built by clang with AddressSanitizer,
#                               LeakSanitizer and UndefinedBehaviorSanitizer
#   scripts/build.sh tsan       every test again, built by clang with ThreadSanitizer
#   scripts/build.sh test-qemu  every test of the default build again, run under qemu-x86_64,
#                               whose kernel interface lacks the mount API
#   scripts/build.sh test-arm64 every test, built for 64-bit ARM and run under qemu-aarch64
#   scripts/build.sh test-arm32 every test, built for 32-bit ARM and run under qemu-arm
#   scripts/build.sh package    the Debian packages, into build/packages/, their build running
#                               the tests, checked by lintian, then unpacked into a scratch root
#                               and used from there, and their autopkgtest run on them installed
#                               in a throwaway root
#   scripts/build.sh abi-dump   writes the ABI dumps in abi/ anew for x86-64, arm64 and arm32
#                               (when the library's ABI is meant to change, or a file that
#                               defines an exported function moves: docs/abi.md)
#   scripts/build.sh fuzz       every fuzz target built with libFuzzer and run for a minute, side
#                               by side (FUZZ_SECONDS sets how long); a finding fails the step
# A suite that skips tests is reported by ctest as Skipped, and the run ends by saying how many were;
# with CI set a skip fails instead.
# JOBS sets the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

# jq: docs/fleet.md's answers use it, and every suite runs them as the page shows them.
# bash-completion: the tool's completion is written on its helpers, and every suite completes.
packages=(g++ make cmake binutils pkg-config jq bash-completion libgtest-dev libbenchmark-dev
    android-liblog-dev android-libbase-dev abigail-tools)
# Debian's multiarch builds of what the suite needs, the cross compiler and the emulator.
cross_packages() {
    packages+=("g++-$2" qemu-user "libc6:$1" "libgtest-dev:$1" "libbenchmark-dev:$1"
        "android-liblog-dev:$1" "android-libbase-dev:$1")
    architectures+=("$1")
}
architectures=()
# The FUSE file system of the tool's tests, where they are built for this machine.
fuse_packages=(fuse3 libfuse3-dev)
case "${1:-}" in
run) preset=default ;;
test)
    preset=default
    # Soong's own source, to load Android.bp in a test.
    packages+=(golang-go golang-android-soong-dev golang-github-google-blueprint-dev
        golang-goprotobuf-dev golang-google-protobuf-dev "${fuse_packages[@]}")
    ;;
sanitize | tsan)
    preset=$1
    packages+=(clang libclang-rt-14-dev "${fuse_packages[@]}")
    ;;
test-qemu)
    preset=qemu
    packages+=(qemu-user "${fuse_packages[@]}")
    ;;
test-arm64)
    preset=arm64
    cross_packages arm64 aarch64-linux-gnu
    ;;
test-arm32)
    preset=arm32
    cross_packages armhf arm-linux-gnueabihf
    ;;
package)
    preset=
    # autopkgtest runs the packages' own tests (debian/tests) on them installed; the package
    # build's dependencies, its tests' among them, come from debian/control below.
    packages+=(build-essential dpkg-dev debhelper lintian autopkgtest)
    ;;
abi-dump)
    preset=
    cross_packages arm64 aarch64-linux-gnu
    cross_packages armhf arm-linux-gnueabihf
    ;;
fuzz)
    preset=fuzz
    packages+=(clang libclang-rt-14-dev)
    ;;
*)
    echo "usage: scripts/build.sh run|test|sanitize|tsan|test-qemu|test-arm64|test-arm32|fuzz|package|abi-dump" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-$(nproc)}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
for architecture in "${architectures[@]}"; do
    if [ "$(dpkg --print-architecture)" != "$architecture" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        echo "Adding the package architecture $architecture"
        "${sudo[@]}" dpkg --add-architecture "$architecture"
    fi
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing ${missing[*]}"
    # A package list that cannot be refreshed (an unreachable extra source) need not stop the
    # install: apt-get install says so itself if a package cannot be had.
    "${sudo[@]}" apt-get update -q || echo "apt-get update failed; installing from the lists at hand"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

if [ "$1" = run ]; then
    # Only the tool and what it links, quietly: the build's output is shown when it fails.
    mkdir -p build
    # A first build takes a while: say what it is and where its output goes, on standard error so
    # that the tool's answers alone reach standard output.
    echo "Building the vestro tool and the library in build/$preset (log in build/run.log)" >&2
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs" \
        --target vestro_tool; } >build/run.log 2>&1; then
        cat build/run.log >&2
        echo "scripts/build.sh: the build failed (its output above, also in build/run.log)" >&2
        exit 1
    fi
    exec build/default/bin/vestro --device examples/device users
fi

if [ "$1" = abi-dump ]; then
    for preset in default arm64 arm32; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j"$jobs" --target abi_dump
    done
    git diff --stat -- abi/ 2>/dev/null || true
    exit 0
fi

if [ "$1" = package ]; then
    if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
        echo "Installing the package build's dependencies (debian/control)"
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -q --no-install-recommends ./
    fi
    exec bash scripts/package.sh "$jobs"
fi

if [ "$1" = fuzz ]; then
    fuzz_seconds=${FUZZ_SECONDS:-60}
    # Every fuzz/NAME_fuzzer.cpp is a target, as fuzz/CMakeLists.txt builds them.
    fuzzers=()
    for source in fuzz/*_fuzzer.cpp; do
        fuzzers+=("$(basename "$source" .cpp)")
    done
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j"$jobs" --target "${fuzzers[@]}"
    # New inputs go to a scratch directory, read with the committed seeds after it; an input that
    # fails, or runs longer than the timeout, is written beside the scratch directory.
    found=build/fuzz/found
    pids=()
    for fuzzer in "${fuzzers[@]}"; do
        mkdir -p "$found/$fuzzer"
        build/fuzz/fuzz/$fuzzer -max_total_time="$fuzz_seconds" -timeout=30 -print_final_stats=1 \
            -artifact_prefix="$found/$fuzzer-" "$found/$fuzzer" "fuzz/corpus/$fuzzer" \
            >"$found/$fuzzer.log" 2>&1 &
        pids+=($!)
    done
    status=0
    for i in "${!fuzzers[@]}"; do
        fuzzer=${fuzzers[$i]}
        if wait "${pids[$i]}"; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$found/$fuzzer.log")
            echo "$fuzzer: ${runs:-?} inputs in ${fuzz_seconds} s, no finding"
        else
            tail -n 60 "$found/$fuzzer.log" >&2
            echo "$fuzzer: a finding (its log: $found/$fuzzer.log, the input: $found/$fuzzer-*)" >&2
            status=1
        fi
    done
    exit "$status"
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$jobs"
# Without CI a suite that skips passes, listed by ctest only among those that did not run: the run
# ends by saying how many were skipped, so that a partial run is not taken for a full one.
log="build/$preset/ctest-output.log"
status=0
ctest --test-dir "build/$preset" --output-on-failure -j"$jobs" 2>&1 | tee "$log" ||
    status=${PIPESTATUS[0]}
skipped=$(grep -c ' (Skipped)$' "$log" || true)
if [ "$skipped" -gt 0 ]; then
    echo "scripts/build.sh: $skipped SKIPPED (the suites listed above as Skipped): this was no" \
        "full run; with CI=true, as CI runs them, each skip fails the run (docs/sandbox.md)" >&2
fi
exit "$status"
