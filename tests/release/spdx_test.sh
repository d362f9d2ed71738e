#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Every source, build and script file of the project carries its licence line at its top (after a
# shebang line where there is one), written as a comment of its own kind.
#   spdx_test.sh SOURCE_DIR           fails, naming each file without the line
#   spdx_test.sh --missing SOURCE_DIR lists each such file with its comment form, a tab between
# The files are git's tracked ones (all files outside build directories where there is no git).
# Data (example devices, fuzz corpora), documentation, the licence's own text (LICENSE, and NOTICE
# for a platform tree), the empty licence marker beside it (MODULE_LICENSE_*, whose name is all it
# says) and JSON files, which cannot carry a comment, are none of these.
set -euo pipefail
readonly spdx='SPDX-License-Identifier: Apache-2.0'

# The comment form the licence line of a file (as SOURCE_DIR FILE) takes, or nothing where the
# file needs none.
comment_form() {
    local source=$1 file=$2 name=${2##*/}
    case $file in
    examples/device*/* | fuzz/corpus/* | debian/changelog | debian/copyright | debian/source/*) return ;;
    LICENSE | NOTICE) return ;;
    MODULE_LICENSE_*)
        # A marker with content is no longer empty, and carries the line like any other file.
        if [ -s "$source/$file" ]; then echo '#'; fi
        return
        ;;
    esac
    case $name in
    *.c | *.cpp | *.h | *.go | Android.bp) echo '//' ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.pc.in | *.map.txt | *.sh | *.bash | *.py | \
        .clang-format | *.bash-completion | rules | control | *.install | *.lintian-overrides | \
        *.symbols) echo '#' ;;
    *.[1-9]) echo '.\"' ;;
    *)
        # A script without a suffix: the completion file, .ci/run, tools with a shebang.
        if [[ $file == */completions/* ]] || head -c2 -- "$source/$file" | grep -q '^#!'; then
            echo '#'
        fi
        ;;
    esac
}

# The file's licence line: its first line, or its second after a shebang.
licence_line() {
    local first second
    { IFS= read -r first || true; IFS= read -r second || true; } <"$1"
    if [[ $first == '#!'* ]]; then echo "$second"; else echo "$first"; fi
}

project_files() {
    if git -C "$1" rev-parse --show-toplevel >/dev/null 2>&1; then
        git -C "$1" ls-files
    else
        (cd "$1" && find . -path './build*' -prune -o -path ./.git -prune -o -type f -print |
            sed 's|^\./||')
    fi
}

missing() {
    local source=$1 file form
    while IFS= read -r file; do
        [ -f "$source/$file" ] || continue
        form=$(comment_form "$source" "$file") || true
        [ -n "$form" ] || continue
        [ "$(licence_line "$source/$file")" = "$form $spdx" ] || printf '%s\t%s\n' "$form" "$file"
    done < <(project_files "$source")
}

# The check itself first, on a small tree of files with and without the line.
self_check() {
    local tree
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree/src" "$tree/examples/device/data"
    printf '// %s\nint a;\n' "$spdx" >"$tree/src/good.cpp"
    printf 'int b;\n' >"$tree/src/missing.cpp"
    printf '#!/bin/sh\n# %s\necho\n' "$spdx" >"$tree/good.sh"
    printf '#!/bin/sh\necho\n' >"$tree/tool"
    printf '// %s\n' "$spdx" >"$tree/wrong_form.cmake"
    printf '# A comment first\n# %s\n' "$spdx" >"$tree/CMakeLists.txt"
    printf '.\\" %s\n.TH X 1\n' "$spdx" >"$tree/page.1"
    printf '{}\n' >"$tree/presets.json"
    printf '<x/>\n' >"$tree/examples/device/data/0.xml"
    printf 'The licence\n' >"$tree/LICENSE"
    printf 'The licence\n' >"$tree/NOTICE"
    : >"$tree/MODULE_LICENSE_APACHE2"
    printf 'The licence\n' >"$tree/MODULE_LICENSE_MIT"
    local expected found
    expected=$(printf '%s\n' CMakeLists.txt MODULE_LICENSE_MIT src/missing.cpp tool wrong_form.cmake)
    found=$(missing "$tree" | cut -f2 | sort)
    if [ "$found" != "$expected" ]; then
        echo "the check finds, in its own example tree:"
        echo "$found"
        echo "where it should find:"
        echo "$expected"
        return 1
    fi
}

if [ "${1:-}" = --missing ]; then
    missing "$2"
    exit 0
fi
source=$1
self_check
found=$(missing "$source")
checked=$(project_files "$source" | while IFS= read -r f; do
    if [ -f "$source/$f" ] && [ -n "$(comment_form "$source" "$f")" ]; then echo x; fi
done | wc -l)
if [ -n "$found" ]; then
    echo "$(echo "$found" | wc -l) of $checked files lack the line \"$spdx\" at their top:"
    echo "$found" | cut -f2
    exit 1
fi
echo "$checked files carry their licence line"
