#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The manual page is the tool's reference, and where `vestro help` says the same thing it says it
# in the same words: the synopsis is each command's usage line; the opening of the description,
# each command's description, each option's and each check's entry are the help's, whole; and the
# functions are those that `vestro help call` lists, with their arguments.
set -euo pipefail
# usage: man_page_test.sh TOOL PAGE [EMULATOR...], the tool run under the emulator where one is given
tool=$1 page=$2
shift 2
emulator=("$@")
vestro() { "${emulator[@]}" "$tool" "$@"; }

# Blanks and newlines made single blanks, none at either end (a tab parts fields).
squeeze() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//; s/ *\t */\t/g'; }

# The page as text: "S<TAB>line" for each synopsis line, "P<TAB>SECTION<TAB>text" for each
# paragraph before a section's first entry, "E<TAB>SECTION<TAB>tag<TAB>text" for each entry (.TP).
# Font macros join their arguments as troff shows them: .B and .I with blanks, the alternating
# ones (.BR, .IR, ...) without; .br, .PP and .IP end a line or a paragraph.
page_text() {
    awk '
        function unescape(s) {
            gsub(/\\f[BIRP]/, "", s); gsub(/\\-/, "-", s); gsub(/\\\(dq/, "\"", s)
            gsub(/\\\(mu/, "x", s); gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
            return s
        }
        function words(s,   n, i, c, quoted, word, started) {
            n = 0; word = ""; quoted = 0; started = 0
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (quoted) {
                    if (c == "\"" && substr(s, i + 1, 1) == "\"") { word = word c; i++ }
                    else if (c == "\"") quoted = 0
                    else word = word c
                } else if (c == "\"") { quoted = 1; started = 1 }
                else if (c == " ") { if (started) { W[++n] = word; word = ""; started = 0 } }
                else { word = word c; started = 1 }
            }
            if (started) W[++n] = word
            return n
        }
        function text(line,   macro, n, i, joined, gap) {
            if (line !~ /^\./) return unescape(line)
            macro = line; sub(/ .*/, "", macro)
            n = words(substr(line, length(macro) + 2))
            gap = (macro == ".B" || macro == ".I") ? " " : ""
            joined = ""
            for (i = 1; i <= n; i++) joined = joined (i > 1 ? gap : "") W[i]
            return unescape(joined)
        }
        function flush() {
            if (section == "SYNOPSIS" && body != "") print "S\t" body
            else if (tag != "") print "E\t" section "\t" tag "\t" body
            else if (body != "") print "P\t" section "\t" body
            body = ""
        }
        function add(s) { body = body (body == "" ? "" : " ") s }
        /^\.\\"/ { next }
        /^\.SH / { flush(); section = substr($0, 5); tag = ""; entries = 0; next }
        /^\.TP$/ { flush(); wantTag = 1; next }
        wantTag { tag = text($0); wantTag = 0; next }
        /^\.(br|PP|IP)$/ {
            if (section == "SYNOPSIS" || (tag == "" && $0 != ".br")) flush()
            next
        }
        /^\.(nf|fi)$/ { next }
        { add(text($0)) }
        END { flush() }' "$page" | while IFS= read -r line; do
        # One blank between words, as the help wraps them.
        squeeze <<<"$line"
        echo
    done
}

# The help's entries of a section: "  name  text" with the text's lines below it, indented.
help_entries() {
    awk -v heading="$1" -v kind="$2" '
        function flush() { if (name != "") print "E\t" kind "\t" name "\t" body; name = ""; body = "" }
        $0 == heading { inside = 1; next }
        inside && $0 == "" { exit }
        inside && /^  [^ ]/ {
            flush(); line = substr($0, 3)
            if (index(line, "  ")) { name = substr(line, 1, index(line, "  ") - 1); body = substr(line, index(line, "  ")) }
            else name = line
            next
        }
        inside { body = body " " $0 }
        END { flush() }' | while IFS=$'\t' read -r e k n b; do
        printf 'E\t%s\t%s\t%s\n' "$k" "$n" "$(squeeze <<<"$b")"
    done
}

overview=$(vestro help)
commands=$(awk '$0 == "Commands:" { inside = 1; next } inside && $0 == "" { exit }
    inside && /^  [a-z]/ { print $1 }' <<<"$overview")

from_help() {
    local command help
    for command in $commands; do
        help=$(vestro help "$command")
        printf 'S\tvestro %s\n' "$(head -n 1 <<<"$help" | sed 's/^usage: vestro //')"
    done
    printf 'S\tvestro COMMAND --help | -h\nS\tvestro --version | -V\n'
    # The overview's paragraph after the usage line opens the description.
    printf 'P\tDESCRIPTION\t%s\n' "$(awk 'NR > 2 && $0 == "" { exit } NR > 2' <<<"$overview" | squeeze)"
    help_entries "Commands:" COMMANDS <<<"$overview" | while IFS=$'\t' read -r e k name summary; do
        help=$(vestro help "${name%% *}")
        # The description: after the usage line, up to the lists that check and call add.
        printf 'E\tCOMMANDS\t%s\t%s\n' "$name" \
            "$(tail -n +3 <<<"$help" | awk '/^(Checks|Functions):$/ { exit } { print }' | squeeze)"
    done
    help_entries "Options:" OPTIONS <<<"$overview"
    help_entries "Checks:" CHECKS <<<"$(vestro help check)"
    help_entries "Functions:" FUNCTIONS <<<"$(vestro help call)" | cut -f 1-3
}

in_page=$(page_text)
status=0
compare() {
    local what=$1 pattern=$2 fields=$3 in_help in_man
    in_help=$(from_help | { grep -P "$pattern" || true; } | cut -f "$fields")
    in_man=$({ grep -P "$pattern" || true; } <<<"$in_page" | cut -f "$fields")
    if [ -z "$in_help" ] || [ "$in_help" != "$in_man" ]; then
        echo "$what differ between vestro help and the manual page:"
        diff --label "vestro help" --label "$(basename "$page")" <(echo "$in_help") \
            <(echo "$in_man") || true
        status=1
    fi
}
compare "the synopses" '^S\t' 2
# Only the description's first paragraph is the help's; the page says more after it.
in_page=$(awk -F '\t' '$1 == "P" && $2 == "DESCRIPTION" && seen++ { next } { print }' <<<"$in_page")
compare "the description" '^P\tDESCRIPTION\t' 3
compare "the commands" '^E\tCOMMANDS\t' 3-4
compare "the options" '^E\tOPTIONS\t' 3-4
compare "the checks" '^E\tCHECKS\t' 3-4
compare "the functions" '^E\tFUNCTIONS\t' 3
[ $status -eq 0 ] && echo "the manual page says what vestro help says, in the same words"
exit $status
