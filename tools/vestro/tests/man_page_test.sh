#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The manual page is the tool's reference and `vestro help` its index: both name the same commands
# (with the same synopses), options, checks (with their severities and JSON facts) and functions
# (with their arguments). Names are compared, not sentences: the prose lives in the page alone.
# The page's sections follow man-pages(7), and its ENVIRONMENT names every variable the tool reads.
set -euo pipefail
# usage: man_page_test.sh TOOL PAGE SOURCE_DIR [EMULATOR...], the tool run under the emulator
# where one is given
tool=$1 page=$2 sources=$3
shift 3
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

# The sections in man-pages(7)'s order, the page's own (COMMANDS, CHECKS...) after DESCRIPTION and
# before EXIT STATUS; NAME, SYNOPSIS, DESCRIPTION, ENVIRONMENT and SEE ALSO present.
conventional=("NAME" "LIBRARY" "SYNOPSIS" "CONFIGURATION" "DESCRIPTION" "OPTIONS" "EXIT STATUS"
    "RETURN VALUE" "ERRORS" "ENVIRONMENT" "FILES" "VERSIONS" "ATTRIBUTES" "STANDARDS" "HISTORY"
    "NOTES" "CAVEATS" "BUGS" "EXAMPLES" "AUTHORS" "REPORTING BUGS" "COPYRIGHT" "SEE ALSO")
rank_of() {
    local i
    for i in "${!conventional[@]}"; do
        [ "${conventional[$i]}" = "$1" ] && echo $((i * 2)) && return
    done
    # Between DESCRIPTION and OPTIONS, or after OPTIONS: anywhere from DESCRIPTION to EXIT STATUS.
    echo own
}
description=$(rank_of DESCRIPTION) exit_status=$(rank_of "EXIT STATUS")
previous=-1 previous_name=
while IFS= read -r section; do
    rank=$(rank_of "$section")
    if [ "$rank" = own ]; then
        if [ "$previous" -lt "$description" ] || [ "$previous" -ge "$exit_status" ]; then
            echo "the page's own section $section comes after $previous_name:" \
                "it belongs between DESCRIPTION and EXIT STATUS"
            status=1
        fi
        continue
    fi
    if [ "$rank" -le "$previous" ]; then
        echo "the section $section comes after $previous_name: man-pages(7) puts it before"
        status=1
    fi
    previous=$rank previous_name=$section
done < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page")
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "SEE ALSO"; do
    if ! grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page"; then
        echo "the page has no $section section"
        status=1
    fi
done

# Every variable that the tool's sources read has its entry under ENVIRONMENT.
documented=$(sed -n '/^\.SH ENVIRONMENT$/,/^\.SH /{/^\.TP$/{n;s/^\.B //p}}' "$page")
variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' --include='*.cpp' --include='*.h' --exclude-dir=tests \
    --exclude='*_test.cpp' "$sources"/{src,host,sandbox,tools/vestro} |
    sed 's/getenv("\(.*\)")/\1/' | sort -u)
[ -n "$variables" ] || { echo "no getenv call found under $sources"; status=1; }
for variable in $variables; do
    grep -qx "$variable" <<<"$documented" || {
        echo "the tool reads $variable, which the page's ENVIRONMENT does not name"
        status=1
    }
done

[ $status -eq 0 ] && echo "the manual page names what vestro help names, in man-pages(7)'s order"
exit $status
