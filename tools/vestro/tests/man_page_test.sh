#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The manual page names the same commands, options, checks and functions (with their arguments) as
# `vestro help`, and the same JSON facts for each check, so that neither can change without the
# other.
set -euo pipefail
# usage: man_page_test.sh TOOL PAGE [EMULATOR...], the tool run under the emulator where one is given
tool=$1 page=$2
shift 2
# Read whole first: awk stops at the end of a section, and a tool still writing would then fail.
help=$("$@" "$tool" help)

# help: the entries of a section are its lines indented by two, up to a gap of two blanks.
help_entries() {
    awk -v heading="$1" '
        index($0, heading) == 1 { inside = 1; next }
        inside && $0 == "" { exit }
        inside && /^  [^ ]/ { line = substr($0, 3); sub(/  .*/, "", line); print line }' <<<"$help"
}

# the page: the entries of a section are the lines that follow .TP, without fonts or quotes.
page_entries() {
    awk -v heading="$1" '
        /^\.SH / { inside = ($0 == ".SH " heading); next }
        inside && taken { taken = 0; line = $0
            sub(/^\.[A-Z]+ /, "", line); gsub(/\\f[BIRP]/, "", line); gsub(/\\-/, "-", line)
            gsub(/"/, "", line); gsub(/ +/, " ", line); sub(/^ /, "", line); sub(/ $/, "", line)
            print line }
        inside && $0 == ".TP" { taken = 1 }' "$page"
}

status=0
compare() {
    local what=$1 in_help in_page
    in_help=$(help_entries "$2")
    in_page=$(page_entries "$3")
    if [ -z "$in_help" ]; then
        echo "vestro help has no section \"$2\""
        status=1
    fi
    if [ "$in_help" != "$in_page" ]; then
        echo "$what differ between vestro help and the manual page:"
        diff --label "vestro help" --label "$(basename "$page")" <(echo "$in_help") <(echo "$in_page") ||
            true
        status=1
    fi
}
compare commands "Commands:" COMMANDS
compare options "Options:" OPTIONS
compare checks "Checks (" CHECKS
compare functions "Functions (" FUNCTIONS

# Each check's JSON facts, in the order of the checks.
facts_in_help=$(sed -n 's/^      JSON facts: //p' <<<"$help")
facts_in_page=$(awk '/^\.SH / { inside = ($0 == ".SH CHECKS"); next }
    inside && sub(/^JSON facts: /, "") { sub(/\.$/, ""); print }' "$page")
if [ -z "$facts_in_help" ] || [ "$facts_in_help" != "$facts_in_page" ]; then
    echo "the checks' JSON facts differ between vestro help and the manual page:"
    diff --label "vestro help" --label "$(basename "$page")" <(echo "$facts_in_help") \
        <(echo "$facts_in_page") || true
    status=1
fi
[ $status -eq 0 ] && echo "the manual page and vestro help name the same entries"
exit $status
