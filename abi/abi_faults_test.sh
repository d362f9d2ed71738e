#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The ABI check catches each planted change: every planted library is compared with a dump of the
# library as it is, written here, so that the check is tried whatever the committed dumps say.
#   abi_faults_test.sh CHECK LIBRARY MAP SOURCE_DIR REMOVED ADDED MAC_INFO
set -euo pipefail
check=$1 library=$2 map=$3 source=$4
removed=$5 added=$6 mac_info=$7
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash "$check" dump "$library" "$map" "$source" >"$scratch/library.abi"

status=0
# Each row: the library, the verdict the check must give (none where it must pass), what it is.
while read -r file verdict what; do
    output=$(bash "$check" check "$scratch/library.abi" "$file" 2>&1) && rc=0 || rc=$?
    case $verdict in
    none) [ $rc -eq 0 ] && ok=1 || ok= ;;
    *) [ $rc -eq 1 ] && [[ $output == *"$verdict:"* ]] && ok=1 || ok= ;;
    esac
    if [ -n "$ok" ]; then
        echo "caught as expected ($verdict): $what"
    else
        echo "NOT caught as expected ($verdict, exit $rc): $what"
        echo "$output" | sed 's/^/    /'
        status=1
    fi
done <<ROWS
$library none the library as it is
$removed INCOMPATIBLE isDirectory left out of the version script
$mac_info INCOMPATIBLE a member put in front of mac_info's
$added ADDED a function added
ROWS
exit $status
