#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# No run path of a built or installed binary holds an empty or relative element other than one
# starting with $ORIGIN: the loader takes an empty element for the working directory, and a
# relative one as relative to it, so a library planted there would be loaded by a program run as
# root.
#   run_path_test.sh DIR...   every ELF file below each DIR
set -euo pipefail

# Prints each element of a run path that the loader would resolve against the working directory.
unsafe_elements() {
    local element
    local -a elements
    IFS=: read -r -a elements <<<"$1"
    # A trailing ':' (or an empty path) leaves no field for read to split off.
    [[ -n $1 && $1 != *: ]] || elements+=("")
    for element in "${elements[@]}"; do
        case $element in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) echo "\"$element\"" ;;
        esac
    done
}

# The checker itself first: each row a run path and whether it is unsafe.
status=0
while read -r expected path; do
    [ "$path" = '-' ] && path=
    if [ -n "$(unsafe_elements "$path")" ]; then got=unsafe; else got=safe; fi
    if [ "$got" != "$expected" ]; then
        echo "the check takes the run path \"$path\" for $got"
        status=1
    fi
done <<'ROWS'
safe /usr/lib/x86_64-linux-gnu/android
safe $ORIGIN/vestro:/usr/lib/x86_64-linux-gnu/android
safe $ORIGIN/../lib:/usr/lib/android
safe ${ORIGIN}/../lib
unsafe /usr/lib/android:
unsafe :/usr/lib/android
unsafe /usr/lib::/lib
unsafe -
unsafe .
unsafe lib/vestro
unsafe $ORIGINAL/lib
ROWS
[ $status -eq 0 ] || exit 1

binaries=0
for dir in "$@"; do
    while IFS= read -r -d '' file; do
        magic=
        IFS= read -r -n4 magic <"$file" 2>/dev/null || true
        [ "$magic" = $'\x7fELF' ] || continue
        binaries=$((binaries + 1))
        while IFS= read -r path; do
            bad=$(unsafe_elements "$path")
            if [ -n "$bad" ]; then
                echo "$file: run path \"$path\" holds" $bad
                status=1
            fi
        done < <(readelf -d "$file" 2>/dev/null |
            sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
    done < <(find "$dir" \( -name gocache -o -name CMakeFiles \) -prune -o -type f -print0)
done
[ $binaries -gt 0 ] || { echo "no binaries found in $*"; exit 1; }
[ $status -eq 0 ] && echo "$binaries binaries, no run path that reaches the working directory"
exit $status
