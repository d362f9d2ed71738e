#!/usr/bin/env bash
# Installs what is missing (with apt-get), builds, then runs the main job or the test suite.
#   scripts/build.sh run     the command-line tool on the bundled example device
#   scripts/build.sh test    every test, with ctest
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ make cmake binutils libgtest-dev libbenchmark-dev android-liblog-dev
    android-libbase-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"

case "${1:-}" in
run)
    build/default/tools/vestro/vestro --device examples/device users
    ;;
test)
    ctest --test-dir build/default --output-on-failure -j"$(nproc)"
    ;;
*)
    echo "usage: scripts/build.sh run|test" >&2
    exit 2
    ;;
esac
