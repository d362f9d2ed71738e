#!/usr/bin/env bash
# Installs what is missing (with apt-get), builds, then runs the main job or a test suite.
#   scripts/build.sh run        the command-line tool on the bundled example device
#   scripts/build.sh test       every test, with ctest
#   scripts/build.sh sanitize   every test again, built by clang with AddressSanitizer,
#                               LeakSanitizer and UndefinedBehaviorSanitizer
#   scripts/build.sh tsan       every test again, built by clang with ThreadSanitizer
#   scripts/build.sh test-qemu  every test of the default build again, run under qemu-x86_64,
#                               whose kernel interface lacks the mount API
# A suite that skips tests is reported by ctest as Skipped; with CI set it fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ make cmake binutils pkg-config libgtest-dev libbenchmark-dev android-liblog-dev
    android-libbase-dev)
case "${1:-}" in
run | test) preset=default ;;
sanitize | tsan)
    preset=$1
    packages+=(clang libclang-rt-14-dev)
    ;;
test-qemu)
    preset=qemu
    packages+=(qemu-user)
    ;;
*)
    echo "usage: scripts/build.sh run|test|sanitize|tsan|test-qemu" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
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
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)" \
        --target vestro_tool; } >build/run.log 2>&1; then
        cat build/run.log >&2
        echo "scripts/build.sh: the build failed (its output above, also in build/run.log)" >&2
        exit 1
    fi
    exec build/default/tools/vestro/vestro --device examples/device users
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --test-dir "build/$preset" --output-on-failure -j"$(nproc)"
