#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Each header of the tool declares what its own source defines: every function or object that an
# object file of the tool defines for the rest of it is named in the header beside its source
# (answers/checks.cpp.o in answers/checks.h), so that a reader finds a thing where its name says.
set -euo pipefail
# usage: headers_test.sh NM SOURCE_DIR OBJECT..., SOURCE_DIR the tool's own directory
nm=$1 source_dir=$2
shift 2
status=0
for object in "$@"; do
    source=${object#*.dir/}
    source=${source%.cpp.o}
    header=$source_dir/$source.h
    # The tool's own names that the object defines, each without its scope and its arguments.
    names=$("$nm" -C --defined-only "$object" | awk '
        $2 ~ /^[TDBR]$/ {
            $1 = ""; $2 = ""; sub(/^ +/, "")
            if (index($0, "vestro::tool::") != 1 || index($0, "(anonymous namespace)")) next
            gsub(/\[abi:[a-z0-9]+\]/, ""); sub(/\(.*/, ""); sub(/.*::/, ""); print
        }' | sort -u)
    for name in $names; do
        if [ ! -f "$header" ]; then
            echo "$source.cpp defines $name, but there is no $source.h"
            status=1
        elif ! grep -qwF -- "$name" "$header"; then
            echo "$source.cpp defines $name, which $source.h does not declare"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "each header of the tool declares what its own source defines"
exit $status
