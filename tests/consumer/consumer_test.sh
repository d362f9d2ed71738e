#!/bin/bash
# A caller's view of the library: installed into a prefix of the build tree, then used from a small
# outside program through pkg-config, through find_package, or built in with add_subdirectory.
#   consumer_test.sh install|pkg-config|find-package|add-subdirectory
# The build's settings come in the environment: BUILD_DIR, SOURCE_DIR, WORK_DIR, VERSION, the
# install directories LIBDIR, INCLUDEDIR, BINDIR and MANDIR, CMAKE, GENERATOR, CC, CXX, SANITIZE,
# and TOOLS (1 when the tool is built).
set -euo pipefail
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
    files=("$LIBDIR/libvestro.so" "$LIBDIR/libvestro.so.$major" "$LIBDIR/libvestro.so.$VERSION"
        "$LIBDIR/libvestro_host_platform.so" "$INCLUDEDIR/vestro/vestro.h"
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
    soname=$(readelf -d "$LIBDIR/libvestro.so.$VERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "$expected" ] || fail "the installed library's soname is \"$soname\""
    # The installed tool finds the installed library by itself.
    [ "$TOOLS" != 1 ] || "$BINDIR/vestro" help >/dev/null || fail "the installed vestro does not run"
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
    build_project "$WORK_DIR/add-subdirectory" -DVESTRO_SOURCE_DIR="$SOURCE_DIR" \
        -DCMAKE_CXX_COMPILER="$CXX" -DVESTRO_SANITIZE="$SANITIZE"
    ;;
*)
    fail "usage: consumer_test.sh install|pkg-config|find-package|add-subdirectory"
    ;;
esac
