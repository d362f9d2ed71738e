#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The library exports exactly the functions its header declares, unmangled, and nothing else; the
# version script names the same set.
set -euo pipefail
library=$1 header=$2 map=$3

exported=$(nm -D --defined-only --format=posix "$library" | awk '$2 != "A" {sub(/@.*/, "", $1); print $1}' | sort)
declared=$(grep -oE '^[A-Za-z_][A-Za-z0-9_ ]*[ *]+[A-Za-z_][A-Za-z0-9_]*\(' "$header" |
    sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort)
scripted=$(sed -n '/global:/,/local:/p' "$map" | grep -oE '^ *[A-Za-z_][A-Za-z0-9_]*;' |
    tr -d ' ;' | sort)

status=0
if [ "$exported" != "$declared" ]; then
    echo "exported by $library but not declared:"; comm -23 <(echo "$exported") <(echo "$declared")
    echo "declared but not exported:"; comm -13 <(echo "$exported") <(echo "$declared")
    status=1
fi
if [ "$scripted" != "$declared" ]; then
    echo "the version script and the header differ:"; diff <(echo "$scripted") <(echo "$declared")
    status=1
fi
[ $status -eq 0 ] && echo "$(echo "$exported" | wc -l) functions exported, as declared"
exit $status
