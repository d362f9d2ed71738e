#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A build with the user's own flags. The small programs that link statically where the toolchain
# can (fresh_peak, and the benchmarks' startup_floor) are static in a plain build; with a sanitizer
# in CFLAGS, CXXFLAGS and LDFLAGS, whose runtime cannot go into a static program, they link as
# ordinary programs (or, for the floor of a benchmark whose times would be the sanitizer's, not at
# all) and the build goes on.
set -euo pipefail
# usage: user_flags_test.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER BENCHMARKS (ON or OFF, as
# the build that runs the test has them)
source_dir=$1 work=$2 cc=$3 cxx=$4 benchmarks=$5
programs=(tools/vestro/tests/fresh_peak)
[ "$benchmarks" = ON ] && programs+=(bench/startup_floor)

is_static() { ! readelf -lW "$1" | grep -q 'program interpreter'; }

mkdir -p "$work"
status=0
# the flags ("-" for none), what the programs must be: static, or dynamic where they are built
while read -r flags expected; do
    [ "$flags" = - ] && flags=
    build=$work/user_flags${flags:+_${flags//[^a-z]/_}}
    rm -rf "$build"
    if ! CFLAGS=$flags CXXFLAGS=$flags LDFLAGS=$flags cmake -S "$source_dir" -B "$build" \
        -G "Unix Makefiles" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DVESTRO_BUILD_FUZZERS=OFF -DVESTRO_BUILD_BENCHMARKS="$benchmarks" >"$build.log" 2>&1; then
        cat "$build.log"
        echo "flags \"$flags\": the configure failed"
        status=1
        continue
    fi
    for program in "${programs[@]}"; do
        name=${program##*/}
        if [ ! -d "$build/${program%/*}/CMakeFiles/$name.dir" ]; then
            if [ "$expected" = static ]; then
                echo "flags \"$flags\": $name is not built, though a plain build links it" \
                    "statically"
                status=1
            fi
            continue
        fi
        if ! cmake --build "$build" --target "$name" >"$build.log" 2>&1; then
            cat "$build.log"
            echo "flags \"$flags\": $name does not build"
            status=1
            continue
        fi
        if is_static "$build/$program"; then got=static; else got=dynamic; fi
        if [ "$got" != "$expected" ]; then
            echo "flags \"$flags\": $name links $got, not $expected"
            status=1
        fi
    done
done <<'CASES'
-                   static
-fsanitize=address  dynamic
-fsanitize=leak     dynamic
CASES
[ $status -eq 0 ] && echo "the static programs are static where the flags allow, and build where not"
exit $status
