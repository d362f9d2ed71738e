#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A suite that skips a test exits 77 (ctest's Skipped) and says so in one line; with CI set it
# fails with 1; a failure stays a failure; with the skip left out, it passes.
#   skip_report_test.sh SUITE [EMULATOR...]   the suite runs under the emulator, where one is given
set -uo pipefail
suite=$1
shift
run=("$@" "$suite")
status=0

expect() {  # expect STATUS LINE COMMAND...
    local want=$1 line=$2
    shift 2
    local err got
    err=$("$@" 2>&1 >/dev/null)
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "$*: exit status $got, not $want"
        status=1
    fi
    if [ -n "$line" ] && ! grep -qxF "$line" <<<"$err"; then
        echo "$*: no line \"$line\" in:"
        echo "$err"
        status=1
    fi
}

expect 77 "$suite: 1 of 2 tests skipped: each says why above" env -u CI "${run[@]}"
expect 1 "$suite: 1 of 2 tests skipped: each says why above; with CI set a skipped test fails the run" \
    env CI=true "${run[@]}"
expect 0 "" env CI=true "${run[@]}" --gtest_filter=SkippingSuite.Passes
expect 77 "" env CI= "${run[@]}"  # an empty CI is no CI
expect 1 "" env -u CI "${run[@]}" --gtest_also_run_disabled_tests
[ $status -eq 0 ] && echo "skips are reported, and fail with CI set"
exit $status
