#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A caller's view of the library: installed into a prefix of the build tree, then used from a small
# outside program through pkg-config, through find_package, or built in with add_subdirectory. The
# programs run with no LD_LIBRARY_PATH: the run paths alone find the library and its stand-in.
#   consumer_test.sh install|pkg-config|find-package|add-subdirectory
# The build's settings come in the environment: BUILD_DIR, SOURCE_DIR, WORK_DIR, VERSION, the
# install directories LIBDIR, INCLUDEDIR, BINDIR, MANDIR and DOCDIR, CMAKE, GENERATOR, CC, CXX, SANITIZE,
# and TOOLS (1 when the tool is built).
set -euo pipefail
unset LD_LIBRARY_PATH
prefix=$WORK_DIR/prefix
project=$SOURCE_DIR/tests/consumer/project
flags=()
[ -z "$SANITIZE" ] || flags=("-fsanitize=$SANITIZE")

fail() {
    echo "$*" >&2
    exit 1
}

# A consumer's own CMake build, with the compilers and sanitizers of this one.
build_project() {
    local dir=$1
    shift
    rm -rf "$dir"
    "$CMAKE" -S "$project" -B "$dir" -G "$GENERATOR" -DCMAKE_C_COMPILER="$CC" \
        -DCMAKE_C_FLAGS="${flags[*]}" \
        -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" "$@"
    "$CMAKE" --build "$dir" -j2
    "$dir/consumer"
}

case $1 in
install)
    rm -rf "$prefix"
    "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix"
    cd "$prefix"
    major=${VERSION%%.*}
    stand_in=$LIBDIR/vestro/libvestro_host_platform.so.$major
    files=("$LIBDIR/libvestro.so" "$LIBDIR/libvestro.so.$major" "$LIBDIR/libvestro.so.$VERSION"
        "$stand_in" "$INCLUDEDIR/vestro/vestro.h" "$DOCDIR/LICENSE"
        "$LIBDIR/pkgconfig/vestro.pc" "$LIBDIR/cmake/vestro/vestroConfig.cmake"
        "$LIBDIR/cmake/vestro/vestroConfigVersion.cmake" "$LIBDIR/cmake/vestro/vestroTargets.cmake")
    [ "$TOOLS" != 1 ] || files+=("$BINDIR/vestro" "$MANDIR/man1/vestro.1")
    for file in "${files[@]}"; do
        [ -e "$file" ] || fail "cmake --install put no $file under the prefix"
    done
    # The soname carries the major version alone.
    expected=libvestro.so.$major
    [ "$(readlink "$LIBDIR/libvestro.so")" = "$expected" ] ||
        fail "libvestro.so does not link to $expected"
    soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
    [ "$(soname "$LIBDIR/libvestro.so.$VERSION")" = "$expected" ] ||
        fail "the installed library's soname is \"$(soname "$LIBDIR/libvestro.so.$VERSION")\""
    # The stand-in is private: beside the library's run path only, versioned, its names in their
    # own version node, and no part of the public directory or the CMake package.
    [ "$(soname "$stand_in")" = "${stand_in##*/}" ] ||
        fail "the stand-in's soname is \"$(soname "$stand_in")\""
    found=$(find "$LIBDIR" -maxdepth 1 -name 'libvestro_host_platform*')
    [ -z "$found" ] || fail "the stand-in is in the public library directory: $found"
    unversioned=$(nm -D --defined-only "$stand_in" | awk '$2 == "T" && $3 !~ /@@LIBVESTRO_HOST_PLATFORM_1$/')
    [ -z "$unversioned" ] || fail "the stand-in exports names outside its version node: $unversioned"
    ! grep -l host_platform "$LIBDIR"/cmake/vestro/*.cmake || fail "the CMake package names the stand-in"
    # The installed tool finds the installed library by itself.
    if [ "$TOOLS" = 1 ]; then
        version=$("$BINDIR/vestro" --version) || fail "the installed vestro does not run"
        [[ $version == *"$VERSION"* ]] || fail "the installed vestro --version says \"$version\""
    fi
    ;;
pkg-config)
    export PKG_CONFIG_PATH=$prefix/$LIBDIR/pkgconfig
    version=$(pkg-config --modversion vestro)
    [ "$version" = "$VERSION" ] || fail "pkg-config gives version $version"
    libdir=$(pkg-config --variable=libdir vestro)
    dir=$WORK_DIR/pkg-config
    mkdir -p "$dir"
    # shellcheck disable=SC2046 # the flags are words
    "$CC" "${flags[@]}" -o "$dir/consumer" "$project/consumer.c" $(pkg-config --cflags --libs vestro) \
        -Wl,-rpath,"$libdir"
    "$dir/consumer"
    ;;
find-package)
    build_project "$WORK_DIR/find-package" -DCMAKE_PREFIX_PATH="$prefix" \
        -DVESTRO_EXPECTED_VERSION="$VERSION"
    ;;
add-subdirectory)
    dir=$WORK_DIR/add-subdirectory
    build_project "$dir" -DVESTRO_SOURCE_DIR="$SOURCE_DIR" -DCMAKE_CXX_COMPILER="$CXX" \
        -DVESTRO_SANITIZE="$SANITIZE"
    # The caller's own install installs none of this project's files, unless it asks for them.
    rm -rf "$dir/prefix"
    "$CMAKE" --install "$dir" --prefix "$dir/prefix" >/dev/null
    installed=$(find "$dir/prefix" -type f -o -type l 2>/dev/null || true)
    [ -z "$installed" ] || fail "the caller's cmake --install installed: $installed"
    "$CMAKE" -S "$project" -B "$dir" -DVESTRO_INSTALL=ON >/dev/null
    "$CMAKE" --install "$dir" --prefix "$dir/prefix" >/dev/null
    # Under the caller's own library directory, which need not be this build's (a package build
    # gives its own a multiarch one).
    [ -n "$(find "$dir/prefix" -name "libvestro.so.${VERSION%%.*}")" ] ||
        fail "with VESTRO_INSTALL the caller's cmake --install put no library under its prefix"
    ;;
*)
    fail "usage: consumer_test.sh install|pkg-config|find-package|add-subdirectory"
    ;;
esac
