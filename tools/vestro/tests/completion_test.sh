#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion file, loaded in bash: what it completes for a few command lines, and its lists
# held against `vestro help`, so that a new command, function or check cannot be left out of it.
set -euo pipefail
# usage: completion_test.sh TOOL COMPLETION_FILE SOURCE_DIR [EMULATOR...]
tool=$1 completion=$2 source_dir=$3
shift 3
emulator=("$@")
help=$("$@" "$tool" help)
# shellcheck source=/dev/null
source "$completion"
# The help of the built tool.
vestro() { "${emulator[@]}" "$tool" "$@"; }

status=0
fail() {
    echo "$*"
    status=1
}

# Completes the words of a command line, the last one being completed, as bash does on a tab.
complete_line() {
    COMP_WORDS=(vestro "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vestro vestro
    # In sorted order, as bash shows them.
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

expect() {
    local expected=$1 got
    shift
    got=$(complete_line "$@")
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
expect "--device --devices-from --help --jobs --json --json=lines --log --null --recursive --summary --version -V -h -r" check -
expect "getUserFlags getUserFlagsProp getUserFlagsXml" call getUserFlag
expect "" call getUserFlags ""
expect "flags-disagree" help flags-
expect "storage storage-of-missing-user" help sto
expect "scan-limit-reached snapshot storage storage-of-missing-user" help s
expect "10 11 12 13 150" --device "$source_dir/examples/device" user 1
expect "" --device "$source_dir/examples/device" user 10 ""
cd "$source_dir" && expect "examples/device-inconsistent examples/device-legacy" --device examples/device-
expect "examples/device-inconsistent examples/device-legacy" diff examples/device examples/device-
expect "" diff examples/device examples/device examples/device-
expect "examples/device-legacy" --device examples/device snapshot examples/device-l

# User IDs only as vestro user takes them to mean the record file: plain decimal, 32 bits; the
# --device word read as the shell reads it, its quotes too.
snapshot=$(mktemp -d)
trap 'rm -rf "$snapshot"' EXIT
mkdir -p "$snapshot/data/system/users"
for name in 0 10 -5 -0 00 007 +3 4294967296 2147483647 2147483648 -2147483648 -2147483649 0x10; do
    : >"$snapshot/data/system/users/$name.xml"
done
expect "-2147483648 -5 0 10 2147483647" --device "$snapshot" user ""
expect "-2147483648 -5 0 10 2147483647" --device "'$snapshot'" user ""
expect "10" --device "$snapshot" user 1
expect "10" --device = "$snapshot" user 1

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

[ $status -eq 0 ] && echo "the completion completes what vestro help names"
exit $status
