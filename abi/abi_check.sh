#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The ABI of libvestro.so as its callers meet it: the exported functions of the version script and
# the types they reach (mac_info among them), read with Debian's abigail-tools. Internal functions,
# variables and types are dropped, so that a change inside the library never shows.
#   abi_check.sh dump LIBRARY MAP SOURCE_DIR               writes the dump to standard output
#   abi_check.sh check DUMP LIBRARY                        fails on any change from DUMP
#   abi_check.sh sources SOURCE_DIR DUMP...                fails where a dump names a source file
#                                                          that the tree no longer has
# A change that breaks callers (a function removed or changed, a changed mac_info) fails, and so
# does an added function: the dump must describe it before the change is taken.
set -euo pipefail
mode=$1
shift

suppressions=$(mktemp)
trap 'rm -f "$suppressions"' EXIT
# Everything but the exported functions (those the version script names, and any other that a
# library exports) and the types they reach.
write_suppressions() {
    local map=$1 library=$2 names
    names=$({
        sed -n '/global:/,/local:/p' "$map" | grep -oE '^ *[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' ;'
        readelf --dyn-syms -W "$library" |
            awk '$4 == "FUNC" && $5 == "GLOBAL" && $7 != "UND" { sub(/@.*/, "", $8); print $8 }'
    } | sort -u | paste -sd'|')
    [ -n "$names" ] || { echo "abi_check.sh: no exported names in $map" >&2; exit 2; }
    cat >"$suppressions" <<SUPPRESSIONS
[suppress_function]
  name_not_regexp = ^($names)\$
  drop = yes
[suppress_variable]
  name_regexp = .*
  drop = yes
[suppress_type]
  name_regexp = ^(vestro|android|std|__gnu_cxx)::
  drop = yes
SUPPRESSIONS
}

case $mode in
dump)
    library=$1 map=$2 source=$3
    write_suppressions "$map" "$library"
    # Source paths relative to the project, and no translation unit left empty by the drops, so
    # that the dump does not depend on where the tree is or how the library's files are cut.
    abidw --drop-undefined-syms --no-show-locs \
        --no-corpus-path --no-comp-dir-path --no-elf-needed --type-id-style hash \
        --suppressions "$suppressions" "$library" |
        sed "s|path='${source%/}/|path='|" |
        awk '/^  <abi-instr / { held = $0; next }
             held != "" && /^  <\/abi-instr>/ { held = ""; next }
             held != "" { print held; held = "" }
             { print }'
    ;;
check)
    dump=$1 library=$2
    status=0
    # abidiff compares only what the library exports, so the library needs no drops (and with
    # them, libabigail 2.2 reads mac_info without its members).
    report=$(abidiff "$dump" "$library") || status=$?
    # abidiff's exit status is a bit mask: 1 an error, 2 a usage error, 4 a change, 8 a change
    # known to break callers.
    if ((status & 3)); then
        echo "$report"
        echo "abidiff could not compare $library with $dump (status $status)"
        exit 2
    fi
    if ((status == 0)); then
        echo "the ABI of $library is that of $dump"
        exit 0
    fi
    echo "$report"
    added=$(echo "$report" | sed -n 's/.* \([0-9][0-9]*\) Added functions\{0,1\}.*/\1/p' | head -n1)
    removed=$(echo "$report" | sed -n 's/.* \([0-9][0-9]*\) Removed,.*/\1/p' | head -n1)
    changed=$(echo "$report" | sed -n 's/.* \([0-9][0-9]*\) Changed.*/\1/p' | head -n1)
    if ((status & 8)) || [ "${removed:-0}" != 0 ] || [ "${changed:-0}" != 0 ]; then
        echo "INCOMPATIBLE: $library breaks callers built against $dump"
    elif [ "${added:-0}" != 0 ]; then
        echo "ADDED: $library exports $added function(s) that $dump does not describe; if that is" \
            "meant, update the dumps (docs/abi.md)"
    else
        echo "CHANGED: the ABI of $library differs from $dump"
    fi
    exit 1
    ;;
sources)
    # abidiff compares no paths, so a dump written before a file moved still passes check: its
    # paths are what tells a reader which file defines a function.
    source=$1
    shift
    status=0
    for dump in "$@"; do
        while IFS= read -r path; do
            if [ ! -f "$source/$path" ]; then
                echo "${dump##*/} names $path, which the tree no longer has: write the dumps anew" \
                    "(docs/abi.md)"
                status=1
            fi
        done < <(grep -o "path='[^']*'" "$dump" | sed "s/^path='//; s/'\$//" | sort -u)
    done
    [ $status -eq 0 ] && echo "every source file that the dumps name is in the tree"
    exit $status
    ;;
*)
    echo "usage: abi_check.sh dump LIBRARY MAP SOURCE_DIR | check DUMP LIBRARY |" \
        "sources SOURCE_DIR DUMP..." >&2
    exit 2
    ;;
esac
