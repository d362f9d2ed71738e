#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Debian packages, as scripts/build.sh package makes them (which installs what this needs):
# built with dpkg-buildpackage from a copy of the tree into build/packages/ (the build runs the
# tests and says how many it skipped), checked by lintian, then unpacked into a scratch root, where
# the tool runs and a caller's program is built against them with pkg-config and with
# find_package; last, their autopkgtest (debian/tests) on them installed in a throwaway root.
#   scripts/package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
out=$PWD/build/packages
version=$(sed -n 's/^project(libvestro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
source=$out/source/libvestro-$version
root=$out/root
unset LD_LIBRARY_PATH

fail() {
    echo "scripts/package.sh: $*" >&2
    exit 1
}

# In a private mount namespace: a root that is this machine's seen through an overlay whose
# changes go to a tmpfs, with /proc, /sys and /dev, a /tmp of its own, and build/packages (the
# packages, the source tree the tests run from, and autopkgtest's output) bound from the machine;
# autopkgtest runs there.
in_throwaway_root() {
    local out=$1 source=$2
    shift 2
    local scratch=$out/throwaway
    mkdir -p "$scratch"
    mount -t tmpfs tmpfs "$scratch" || fail "cannot mount a tmpfs for the throwaway root"
    mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" \
        "$scratch/root" || fail "cannot mount an overlay of / for the throwaway root"
    local root=$scratch/root dir
    for dir in /proc /sys /dev; do
        mount --rbind "$dir" "$root$dir" || fail "cannot bind $dir into the throwaway root"
    done
    mount -t tmpfs tmpfs "$root/tmp" || fail "cannot mount the throwaway root's /tmp"
    mkdir -p "$root$out"
    mount --bind "$out" "$root$out" || fail "cannot bind $out into the throwaway root"
    if ! chroot "$root" autopkgtest --output-dir "$out/tests" --no-built-binaries "$@" \
        "$source/" -- null >"$out/tests.log" 2>&1; then
        tail -n 40 "$out/tests.log" >&2
        fail "autopkgtest failed (its log: build/packages/tests.log," \
            "each test's output: build/packages/tests/)"
    fi
    cat "$out/tests/summary"
}

rm -rf "$out"
mkdir -p "$source"
# The tree as it stands, committed or not, without build output.
if git rev-parse --show-toplevel >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 -I{} sh -c '[ ! -e "$1" ] || printf "%s\0" "$1"' _ {} |
        tar --null -T - -cf - | tar -xf - -C "$source"
else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$source"
fi

echo "Building the packages (log in build/packages/build.log)"
if ! (cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
    >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    fail "dpkg-buildpackage failed (the whole log is build/packages/build.log)"
fi
# How many of the package build's tests were skipped, and why (debian/skipped-tests).
awk '/^package build tests: / { shown = 1; print; next } shown && /^  / { print; next }
    { shown = 0 }' "$out/build.log"
mv "$out"/source/*.deb "$out"/source/*.changes "$out"/source/*.buildinfo "$out"/
changes=$(echo "$out"/libvestro_"$version"_*.changes)
# The three packages; dpkg-buildpackage makes their debug symbols' packages beside them.
debs=("$out"/libvestro1_"$version"_*.deb "$out"/libvestro-dev_"$version"_*.deb
    "$out"/vestro_"$version"_*.deb)
for deb in "${debs[@]}"; do
    [ -e "$deb" ] || fail "dpkg-buildpackage made no ${deb##*/}"
done
for deb in "${debs[@]}"; do
    echo "== ${deb##*/}"
    dpkg-deb -c "$deb" | awk '{ print $1, $6, $7, $8 }'
done

echo "== lintian"
lintian --display-info --fail-on error,warning "$changes"
echo "lintian: no error or warning"

mkdir -p "$root"
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$root"
done
# Installed, the tool finds the library in the loader's own directory; here that directory is the
# scratch root's, and the library finds its stand-in through its own run path.
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version_text=$(LD_LIBRARY_PATH=$libdir "$root/usr/bin/vestro" --version) ||
    fail "the packaged vestro does not run"
echo "packaged vestro --version: $version_text"
[[ $version_text == *"$version"* ]] || fail "the packaged vestro is not version $version"
# The tool must have found the packaged library and stand-in, not any of the host's.
libraries=$(LD_LIBRARY_PATH=$libdir ldd "$root/usr/bin/vestro")
for library in libvestro.so.1 libvestro_host_platform.so.1; do
    echo "$libraries" | grep -q "$library => $root/usr/" ||
        fail "the packaged vestro did not load the packaged $library: $libraries"
done
bash tests/release/run_path_test.sh "$root"
# The tool finds the library in the loader's own directory: it carries no run path.
if readelf -d "$root/usr/bin/vestro" | grep -q 'RUNPATH\|RPATH'; then
    fail "the packaged vestro carries a run path: $(readelf -d "$root/usr/bin/vestro" | grep PATH)"
fi
# Debian's libbase has no stable interface for other projects: nothing packaged needs it.
while IFS= read -r -d '' file; do
    if readelf -d "$file" 2>/dev/null | grep -q 'NEEDED.*\[libbase\.so'; then
        fail "${file#"$root"/} needs libbase.so"
    fi
done < <(find "$root" -type f -print0)
for deb in "${debs[@]}"; do
    ! dpkg-deb -f "$deb" Depends | grep -q android-libbase || fail "${deb##*/} depends on android-libbase"
done

consumer=$out/consumer
mkdir -p "$consumer"
pc_dir=$(dirname "$(find "$root/usr/lib" -name vestro.pc)")
export PKG_CONFIG_PATH=$pc_dir
[ "$(pkg-config --modversion vestro)" = "$version" ] || fail "pkg-config gives another version"
# Installed, the header and the library are in the system's own directories, whose -I and -L
# pkg-config leaves out.
flags=$(pkg-config --cflags --libs vestro | xargs)
[ "$flags" = -lvestro ] || fail "pkg-config gives \"$flags\" for the installed package"
# Here the scratch root stands for the system's root.
export PKG_CONFIG_SYSROOT_DIR=$root
# shellcheck disable=SC2046 # the flags are words
cc -o "$consumer/pkg-config" tests/consumer/project/consumer.c $(pkg-config --cflags --libs vestro) \
    -Wl,-rpath,"$(pkg-config --variable=libdir vestro)"
unset PKG_CONFIG_SYSROOT_DIR
"$consumer/pkg-config"
cmake -S tests/consumer/project -B "$consumer/find-package" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DVESTRO_EXPECTED_VERSION="$version" >/dev/null
cmake --build "$consumer/find-package" -j"$jobs" >/dev/null
"$consumer/find-package/consumer"

# The packages' own tests (debian/tests/control), by autopkgtest's runner on the testbed of this
# machine (null), which installs the packages: here inside a throwaway root, an overlay of this
# machine's root in a private mount namespace, so that nothing is installed on the machine itself.
# The tests' other dependencies are this machine's (the package build's own).
echo "== autopkgtest"
if [ "$(id -u)" -ne 0 ]; then
    echo "autopkgtest: skipped: installing the packages in a throwaway root needs root"
    [ -z "${CI:-}" ] || fail "with CI set, a skipped autopkgtest fails"
else
    unshare --mount --propagation private bash -c "set -euo pipefail
        $(declare -f fail in_throwaway_root)
        in_throwaway_root \"\$@\"" _ "$out" "$source" "${debs[@]}"
fi
echo "packages in build/packages: $(cd "$out" && echo *.deb)"
