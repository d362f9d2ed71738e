// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace vestro::tool {

// How much of a text from outside a message shows: an argument, and a path of a snapshot.
inline constexpr size_t kShownArgumentLength = 64;
inline constexpr size_t kShownPathLength = 240;

// How a text from outside is shown, in a table, a message and JSON alike: as UTF-8, each valid
// sequence as it is, except the control and format characters (which would act on a terminal or
// hide what follows), which are written as escapes; and each byte that is not part of a valid
// sequence in an escape of its own, which no text given literally yields. A table writes the C
// escapes (\n, \t, \033, \u202e) and an invalid byte in octal (\377), a backslash as \\; JSON
// writes \uXXXX, and an invalid byte as the lone surrogate U+DC00 + byte (\udcff), which no valid
// UTF-8 encodes (and from which a reader such as Python's surrogateescape takes the byte back).

// The length of the valid UTF-8 sequence that text begins with (1 for ASCII), or 0 where its first
// byte begins none: a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut short.
size_t utf8SequenceLength(std::string_view text);
// The code point of a valid sequence.
char32_t codePointOf(std::string_view sequence);
// The control and format characters: C0, DEL, C1, the zero-width and direction marks and
// embeddings, the line and paragraph separators, the byte-order mark, the tags.
bool isControlOrFormat(char32_t c);
// The columns that a shown text takes: one for each code point.
size_t shownWidth(std::string_view text);

// One piece of a text from outside, as the shown forms take it apart: a valid sequence and its
// code point, or a byte that begins none (valid false, point the byte).
struct TextPiece {
    std::string_view bytes;
    char32_t point;
    bool valid;
};

// Calls take(piece) for each piece of text, in order.
template <typename Take>
void forEachPiece(std::string_view text, Take take) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) {
            take(TextPiece{text.substr(i, 1), static_cast<unsigned char>(text[i]), false});
            ++i;
            continue;
        }
        take(TextPiece{text.substr(i, length), codePointOf(text.substr(i, length)), true});
        i += length;
    }
}

// text in double quotes, with the escapes of C for quotes, backslashes, newlines and every other
// control or format character and invalid byte, as above, so that its exact bytes show on one
// line.
std::string quoted(std::string_view text);

// The same for a text from outside shown in a message (an argument): one of more than max bytes
// is cut in its middle, where "..." stands outside the escapes, so that its start and end show.
std::string quotedCut(std::string_view text, size_t max = kShownArgumentLength);

// A path from outside (a snapshot's file names) escaped and cut the same way, without the quotes:
// a message can name it on one line.
std::string printable(std::string_view text, size_t max = kShownPathLength);

}  // namespace vestro::tool
