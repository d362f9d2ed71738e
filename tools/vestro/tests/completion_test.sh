#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion file, loaded in bash: what it completes for a few command lines, and its lists
# held against `vestro help`, so that a new command, function or check cannot be left out of it.
set -euo pipefail
# usage: completion_test.sh TOOL COMPLETION_FILE SOURCE_DIR BASH_COMPLETION [EMULATOR...]
tool=$1 completion=$2 source_dir=$3 bash_completion=$4
shift 4
emulator=("$@")
help=$("$@" "$tool" help)
# The completion is written on bash-completion's helpers; without them this test did not run.
if [ ! -r "$bash_completion" ]; then
    echo "skipped: no bash-completion at $bash_completion (Debian's bash-completion package)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi
# bash-completion reads unset variables as empty, as an interactive shell does.
set +u
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=/dev/null
source "$completion"
# The help of the built tool.
vestro() { "${emulator[@]}" "$tool" "$@"; }

status=0
fail() {
    echo "$*"
    status=1
}

# Completes the words of a command line, the last one being completed, as bash does on a tab: the
# words as bash cuts them, a "=" or ":" a word of its own, and the line as typed, those written
# against their neighbours.
complete_line() {
    local word
    COMP_WORDS=(vestro "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=vestro
    for word in "$@"; do
        if [[ $word == [=:] || $COMP_LINE == *[=:] ]]; then
            COMP_LINE+=$word
        else
            COMP_LINE+=" $word"
        fi
    done
    COMP_POINT=${#COMP_LINE}
    _vestro vestro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
}

expect() {
    local expected=$1 got
    shift
    # In sorted order, as bash shows them.
    got=$(complete_line "$@" | LC_ALL=C sort | paste -sd ' ')
    [ "$got" = "$expected" ] || fail "vestro $*<TAB>: \"$got\", not \"$expected\""
}

expect "user users" us
expect "storage" --log st
expect "call check" --device "$source_dir/examples/device" c
expect "diff" d
expect "snapshot storage" s
expect "--device --devices-from" --dev
expect "--devices-from" --devices
expect "--help" users --h
# Each command is offered the options that it takes; --null once --devices-from is given, and
# --devices-from, or snapshot's --device, only once.
reads="--device --devices-from --help --jobs --json --json=lines --log --version -V -h"
expect "--device --devices-from --help --jobs --json --json=lines --log --noheadings --output --summary --version -V -h -n -o" check -
expect "--device --devices-from --help --jobs --json --json=lines --log --noheadings --output --version -V -h -n -o" users -
expect "--device --devices-from --help --jobs --json --json=lines --log --noheadings --version -V -h -n" storage -
expect "$reads" --device examples/device user -
expect "$reads" call -
expect "--device --help --version -V -h" snapshot -
expect "--help --version" --device examples/device snapshot --
expect "--help --jobs --json --json=lines --noheadings --output --recursive --summary --version -V -h -n -o -r" diff -
expect "--help --version -V -h" help -
expect "--device --help --jobs --json --json=lines --log --noheadings --null --output --recursive --summary --version -V -h -n -o -r" --devices-from list -
expect "--noheadings" users --n
expect "--noheadings --null" --devices-from list users --n
expect "--noheadings --null" --devices-from = list users --n
expect "--device" --devices-from list users --dev
expect "lines" users --json = ""
# The arguments of --jobs and --output are not the command.
expect "call check diff storage user users" --jobs 4 ""
expect "check diff users" -o user ""
# Before the command, the commands that take every option given.
expect "diff" -r ""
expect "check diff" --summary ""
expect "storage" --log s
expect "call check" --device examples/device --json c
expect "" --log -r ""
expect "getUserFlags getUserFlagsProp getUserFlagsXml" call getUserFlag
expect "" call getUserFlags ""
expect "flags-disagree" help flags-
expect "storage storage-of-missing-user" help sto
expect "scan-limit-reached scanLegacyPersonas scanZelkPersonas scanZelkUsers setCategory snapshot storage storage-of-missing-user" help s
expect "getUserFlags getUserFlagsProp getUserFlagsXml" help getUserFlag
expect "10 11 12 13 150" --device "$source_dir/examples/device" user 1
expect "" --device "$source_dir/examples/device" user 10 ""
cd "$source_dir" && expect "examples/device-inconsistent examples/device-legacy" --device examples/device-
expect "examples/device-inconsistent examples/device-legacy" diff examples/device examples/device-
expect "" diff examples/device examples/device examples/device-
# snapshot writes into a new name or an empty directory: not into a snapshot, nor a file.
expect "" --device examples/device snapshot examples/device-l
targets=$(mktemp -d)
made=("$targets")
trap 'rm -rf "${made[@]}"' EXIT
mkdir -p "$targets/empty" "$targets/sub/dir" "$targets/a-snapshot/data/system/users" \
    "$targets/legacy" "$targets/users-only/data/system/users" "$targets/co:empty" "$targets/co:snap"
: >"$targets/legacy/properties"
: >"$targets/co:snap/properties"
: >"$targets/file"
cd "$targets"
expect "co:empty empty sub" snapshot ""
# After a ":", what follows it, as readline completes it.
expect "empty/" snapshot co : ""
expect "sub/dir" --device "$source_dir/examples/device" snapshot sub/
# diff compares snapshots, and directories of them.
expect "a-snapshot co:empty co:snap empty legacy sub users-only" diff ""
cd "$source_dir"
expect "$targets/co:empty $targets/empty $targets/sub" snapshot "$targets/"

# User IDs only as vestro user takes them to mean the record file: plain decimal, 32 bits; the
# --device word read as the shell reads it, its quotes too.
snapshot=$(mktemp -d)
made+=("$snapshot")
mkdir -p "$snapshot/data/system/users"
for name in 0 10 -5 -0 00 007 +3 4294967296 2147483647 2147483648 -2147483648 -2147483649 0x10; do
    : >"$snapshot/data/system/users/$name.xml"
done
expect "-2147483648 -5 0 10 2147483647" --device "$snapshot" user ""
expect "-2147483648 -5 0 10 2147483647" --device "'$snapshot'" user ""
expect "10" --device "$snapshot" user 1
expect "10" --device = "$snapshot" user 1

# In numeric order, as bash shows them unsorted.
expect_in_order() {
    local expected=$1 got
    shift
    got=$(complete_line "$@" | tr '\n' ' ')
    [ "$got" = "$expected " ] || fail "vestro $*<TAB>: \"$got\" in this order, not \"$expected\""
}
ordered=$(mktemp -d)
made+=("$ordered")
mkdir -p "$ordered/data/system/users"
for name in 100 9 -10 2 10 -9 2147483647 4294967295 -2147483649 1000000000; do
    : >"$ordered/data/system/users/$name.xml"
done
expect_in_order "-10 -9 2 9 10 100 1000000000 2147483647" --device "$ordered" user ""
expect_in_order "10 100 1000000000" --device "$ordered" user 1
expect_in_order "-10" --device "$ordered" user -1

# The lists name what the tool's help names: the commands, the functions and the checks.
# The entries of a section of a help text (the overview where none is given).
section() {
    awk -v heading="$1" -v indent="$2" '
        index($0, heading) == 1 { inside = 1; next }
        inside && $0 == "" { exit }
        inside && index($0, indent) == 1 && substr($0, length(indent) + 1, 1) != " " {
            line = substr($0, length(indent) + 1); sub(/[ (].*/, "", line); print line }' \
        <<<"${3-$help}"
}
same() {
    local what=$1 listed=$2 named=$3
    if [ "$(tr -s ' \n' '\n' <<<"$listed" | sed '/^$/d')" != "$named" ]; then
        fail "the completion's $what differ from vestro help's:"
        diff <(tr -s ' \n' '\n' <<<"$listed" | sed '/^$/d') <(echo "$named") || true
    fi
}
same commands "$_vestro_commands" "$(section "Commands:" "  ")"
same functions "$_vestro_functions" "$(section "Functions:" "  " "$(vestro help call)")"
same checks "$_vestro_checks" "$(section "Checks:" "  " "$(vestro help check)")"
for option in $(section "Options:" "  " | tr -d ,); do
    [[ " $_vestro_options " == *" $option "* ]] || fail "the completion lacks the option $option"
done
# And each command is offered the options that its help lists.
for command in $_vestro_commands; do
    _vestro_options_of "$command" taken
    for option in $(section "Options:" "  " "$(vestro help "$command")" | tr -d ,); do
        [[ " $taken " == *" $option "* ]] || fail "the completion lacks $command's option $option"
    done
done

[ $status -eq 0 ] && echo "the completion completes what vestro help names"
exit $status
