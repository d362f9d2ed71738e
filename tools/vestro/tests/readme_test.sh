#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Every command that the README and docs/ show in a console block ("$ vestro ...", then its
# output) still gives the output shown, run as a reader runs it: from the repository's root, with
# the built tool as `vestro`, and again a second time, as a reader tries them again: a command
# that leaves something behind that its next run trips over fails there.
set -euo pipefail
# usage: readme_test.sh TOOL SOURCE_DIR [EMULATOR...]
tool=$1 source_dir=$2
shift 2
emulator=("$@")
# The commands run as from the repository's root, in a scratch directory of the test's own that
# holds its examples: what they write (a snapshot) goes there, and their temporary directories go
# below it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$source_dir/examples" "$scratch/examples"
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
cd "$scratch"

vestro() { "${emulator[@]}" "$tool" "$@"; }

# The snapshots need a private mount namespace; without one this test did not run.
probe=$(vestro --device examples/device storage 2>&1 >/dev/null) || true
if [[ $probe == *"private mount namespace"* ]]; then
    echo "skipped: $probe"
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi

status=0 count=0 run=
check() {
    local file=$1 command=$2 expected=$3 got err
    err=$(mktemp -p "$scratch")
    got=$(eval "$command" 2>"$err") || true
    count=$((count + 1))
    if [ "$got" != "$expected" ] || [ -s "$err" ]; then
        echo "${file#"$source_dir"/}, $run run: \$ $command"
        diff --label shown --label got <(echo "$expected") <(echo "$got") || true
        cat "$err"
        status=1
    fi
    rm -f "$err"
}

run_all() {
    local file inside command expected line
    for file in "$source_dir"/README.md "$source_dir"/docs/*.md; do
        inside=0 command= expected=
        while IFS= read -r line; do
            if [ $inside -eq 0 ]; then
                [ "$line" = '```console' ] && inside=1
                continue
            fi
            if [ "$line" = '```' ] || [[ $line == '$ '* ]]; then
                [ -n "$command" ] && check "$file" "$command" "$expected"
                command= expected=
                [ "$line" = '```' ] && inside=0 && continue
                command=${line#\$ }
            else
                expected+=${expected:+$'\n'}$line
            fi
        done <"$file"
    done
    # What a reader's commands put in a temporary directory, they take away.
    if [ -n "$(ls -A "$TMPDIR")" ]; then
        echo "after the $run run the commands shown leave in \$TMPDIR: $(ls -A "$TMPDIR" | xargs)"
        status=1
        rm -rf "${TMPDIR:?}"/*
    fi
}

for run in first second; do
    run_all
done

if [ $count -eq 0 ]; then
    echo "no console block with a command in README.md or docs/"
    exit 1
fi
[ $status -eq 0 ] && echo "the commands shown give the output shown, each run twice"
exit $status
