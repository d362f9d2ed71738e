// SPDX-License-Identifier: Apache-2.0
#include "output/printable.h"

#include <stdio.h>

#include <algorithm>

namespace vestro::tool {
namespace {

void appendEscapedCodePoint(char32_t c, std::string* out) {
    char escape[16];
    snprintf(escape, sizeof(escape), c > 0xffff ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
    out->append(escape);
}

// The C escapes of a shown text; a double quote is escaped within quotes alone.
constexpr struct {
    char c;
    const char* escape;
} kCEscapes[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

const char* cEscape(char32_t c, bool inQuotes) {
    for (const auto& [escaped, escape] : kCEscapes) {
        if (c == static_cast<unsigned char>(escaped) && (inQuotes || c != '"')) return escape;
    }
    return nullptr;
}

void appendEscaped(std::string_view text, bool inQuotes, std::string* out) {
    forEachPiece(text, [&](const TextPiece& piece) {
        const char32_t c = piece.point;
        if (const char* escape = piece.valid ? cEscape(c, inQuotes) : nullptr) {
            out->append(escape);
        } else if (piece.valid && c >= 0x20 && c < 0x7f) {
            out->append(piece.bytes);
        } else if (!piece.valid || c < 0x80) {
            // Octal, as it ends after three digits whatever follows.
            char escape[8];
            snprintf(escape, sizeof(escape), "\\%03o", static_cast<unsigned>(c));
            out->append(escape);
        } else if (isControlOrFormat(c)) {
            appendEscapedCodePoint(c, out);
        } else {
            out->append(piece.bytes);
        }
    });
}

// A cut at byte at, moved back to the start of the sequence that it would split.
size_t sequenceStart(std::string_view text, size_t at) {
    for (size_t back = 0; back < 3 && at > 0 && at < text.size(); ++back) {
        if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) break;
        --at;
    }
    return at;
}

std::string escapedCut(std::string_view text, size_t max, bool inQuotes) {
    std::string out;
    if (text.size() <= max) {
        appendEscaped(text, inQuotes, &out);
        return out;
    }
    appendEscaped(text.substr(0, sequenceStart(text, max / 2)), inQuotes, &out);
    out.append("...");
    appendEscaped(text.substr(sequenceStart(text, text.size() - max / 2)), inQuotes, &out);
    return out;
}

}  // namespace

size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The range of the second byte: the lead byte decides it, so that no overlong form, surrogate
    // or code point past U+10FFFF passes; the bytes after it are 0x80 to 0xbf.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
    }
    return length;
}

char32_t codePointOf(std::string_view sequence) {
    const auto byte = [&sequence](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    constexpr unsigned char kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t point = byte(0) & kLeadBits[sequence.size()];
    for (size_t i = 1; i < sequence.size(); ++i) point = (point << 6) | (byte(i) & 0x3f);
    return point;
}

bool isControlOrFormat(char32_t c) {
    constexpr struct {
        char32_t first, last;
    } kRanges[] = {
            {0x0000, 0x001f}, {0x007f, 0x009f}, {0x00ad, 0x00ad},   {0x061c, 0x061c},
            {0x180e, 0x180e}, {0x200b, 0x200f}, {0x2028, 0x202e},   {0x2060, 0x206f},
            {0xfeff, 0xfeff}, {0xfff9, 0xfffb}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
    };
    for (const auto& [first, last] : kRanges) {
        if (c >= first && c <= last) return true;
    }
    return false;
}

size_t shownWidth(std::string_view text) {
    size_t width = 0;
    for (unsigned char c : text) width += (c & 0xc0) != 0x80 ? 1 : 0;
    return width;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    appendEscaped(text, true, &out);
    return out + "\"";
}

std::string quotedCut(std::string_view text, size_t max) {
    // Appended in steps: "\"" + string + "\"" makes g++ 12 at -O3 warn of an overlap (-Wrestrict)
    // inside libstdc++ that cannot happen.
    std::string out = "\"";
    out += escapedCut(text, max, true);
    out += '"';
    return out;
}

std::string printable(std::string_view text, size_t max) {
    return escapedCut(text, max, false);
}

}  // namespace vestro::tool
