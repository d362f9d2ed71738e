#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The manual page is the tool's reference and `vestro help` its index: both name the same commands
# (with the same synopses), options, checks (with their severities and JSON facts) and functions
# (with their arguments). Names are compared, not sentences: the prose lives in the page alone.
set -euo pipefail
# usage: man_page_test.sh TOOL PAGE [EMULATOR...], the tool run under the emulator where one is given
tool=$1 page=$2
shift 2
emulator=("$@")
vestro() { "${emulator[@]}" "$tool" "$@"; }

# The names that the page gives, a line each, "SECTION<TAB>name": each synopsis line's words, and
# the tag of each entry (.TP) of a section, its font macros and quotes dropped; a check's tag with
# the facts that its entry lists.
from_page() {
    awk '
        function plain(line) {
            if (line ~ /^\./) sub(/^\.[A-Z]+ ?/, "", line)
            gsub(/\\f[BIRP]/, "", line); gsub(/\\-/, "-", line); gsub(/"/, "", line)
            gsub(/\\&/, "", line)
            return line
        }
        function squeeze(s) { gsub(/ +/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
        function flush() {
            gsub(/[][|]|\.\.\./, " ", synopsis)
            if (synopsis != "") print "SYNOPSIS\t" squeeze(synopsis)
            if (check != "") print "CHECKS\t" squeeze(check)
            synopsis = ""; check = ""
        }
        /^\.\\"/ { next }
        /^\.SH / { flush(); section = substr($0, 5); next }
        section == "SYNOPSIS" && /^\.br$/ { flush(); next }
        section == "SYNOPSIS" { synopsis = synopsis " " plain($0); next }
        /^\.TP$/ { flush(); tag = 1; next }
        tag && section == "COMMANDS" { $0 = plain($0); print "COMMANDS\t" $1 }
        tag && section == "OPTIONS" {
            $0 = plain($0); gsub(/,/, " ")
            for (i = 1; i <= NF; i++) if ($i ~ /^-/) print "OPTIONS\t" $i
        }
        tag && section == "CHECKS" { check = plain($0) }
        tag && section == "FUNCTIONS" { print "FUNCTIONS\t" squeeze(plain($0)) }
        !tag && section == "CHECKS" && check != "" && /^JSON facts: / { check = check " " $0 }
        { tag = 0 }
        END { flush() }' "$page"
}

# The entries of a section of a help text: the name (a line at two blanks' indent, up to two blanks),
# and for a check the lines below it that name its facts.
entries() {
    awk -v heading="$1" -v kind="$2" '
        function flush() { if (name != "") print kind "\t" name; name = "" }
        $0 == heading { inside = 1; next }
        inside && $0 == "" { exit }
        inside && /^  [^ ]/ { flush(); name = substr($0, 3); sub(/  .*/, "", name); next }
        inside && /^ +JSON facts: / { sub(/^ +/, ""); name = name " " $0 }
        END { flush() }'
}

from_help() {
    local overview command
    overview=$(vestro help)
    for command in $(entries "Commands:" COMMANDS <<<"$overview" | cut -f 2 | cut -d ' ' -f 1); do
        printf 'SYNOPSIS\t%s\n' "$(vestro help "$command" | head -n 1 | sed 's/^usage: //' |
            sed 's/[][|]\|\.\.\./ /g' | tr -s ' ' | sed 's/ $//')"
    done
    printf 'SYNOPSIS\tvestro COMMAND --help -h\nSYNOPSIS\tvestro --version -V\n'
    entries "Commands:" COMMANDS <<<"$overview" | cut -d ' ' -f 1
    entries "Options:" OPTIONS <<<"$overview" | cut -f 2 | tr ',' ' ' | tr -s ' ' '\n' |
        grep '^-' | sed 's/^/OPTIONS\t/'
    entries "Checks:" CHECKS <<<"$(vestro help check)"
    entries "Functions:" FUNCTIONS <<<"$(vestro help call)"
}

in_help=$(from_help)
in_page=$(from_page)
status=0
for section in SYNOPSIS COMMANDS OPTIONS CHECKS FUNCTIONS; do
    help_names=$(grep "^$section"$'\t' <<<"$in_help" | cut -f 2 || true)
    page_names=$(grep "^$section"$'\t' <<<"$in_page" | cut -f 2 || true)
    if [ -z "$help_names" ] || [ "$help_names" != "$page_names" ]; then
        echo "the names under $section differ between vestro help and the manual page:"
        diff --label "vestro help" --label "$(basename "$page")" <(echo "$help_names") \
            <(echo "$page_names") || true
        status=1
    fi
done
[ $status -eq 0 ] && echo "the manual page names what vestro help names"
exit $status
