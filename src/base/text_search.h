// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>
#include <string.h>

#include <string_view>

#include "base/bytes.h"

namespace vestro {

namespace text_search {

// Sixteen bytes at a time, in the vector registers that every target of the library has.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load16(const char* at) {
    Bytes16 bytes;
    memcpy(&bytes, at, sizeof(bytes));
    return bytes;
}

template <typename Mask>
bool anySet(Mask mask) {
    uint64_t halves[2];
    memcpy(halves, &mask, sizeof(halves));
    return (halves[0] | halves[1]) != 0;
}

// How common each byte is in the text the library searches, its records: their punctuation and
// digits first, then the lower-case letters by how often they stand in English text; every byte
// not listed is rarer than any listed. Only a search's speed rests on it.
inline constexpr char kCommonBytes[] = " \"=/<>._-0123456789etaoinsrlcudpmhgfbywkvxzjq";

struct Commonness {
    uint8_t rank[256];
    constexpr Commonness() : rank{} {
        for (size_t i = 0; i + 1 < sizeof(kCommonBytes); ++i) {
            rank[static_cast<uint8_t>(kCommonBytes[i])] =
                    static_cast<uint8_t>(sizeof(kCommonBytes) - 1 - i);
        }
    }
};
inline constexpr Commonness kCommonness;

inline uint8_t commonness(char c) {
    return kCommonness.rank[static_cast<uint8_t>(c)];
}

// The positions of the pattern's two least common bytes, the earlier one first; both 0 for a
// pattern of one byte.
struct TestedBytes {
    size_t first;
    size_t last;
};

inline TestedBytes leastCommonTwo(std::string_view pattern) {
    if (pattern.size() < 2) return {0, 0};
    size_t rarest = commonness(pattern[1]) < commonness(pattern[0]) ? 1 : 0;
    size_t next = 1 - rarest;
    for (size_t i = 2; i < pattern.size(); ++i) {
        const uint8_t rank = commonness(pattern[i]);
        if (rank < commonness(pattern[rarest])) {
            next = rarest;
            rarest = i;
        } else if (rank < commonness(pattern[next])) {
            next = i;
        }
    }
    return rarest < next ? TestedBytes{rarest, next} : TestedBytes{next, rarest};
}

// Compared in line: a candidate costs less than the call of memcmp() would.
inline bool sameBytes(const char* at, std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (at[i] != pattern[i]) return false;
    }
    return true;
}

// Where the first byte that test picks stands in text, or its size where none is: sixteen bytes a
// step, test taking sixteen bytes and giving each picked one as a byte of all ones, picks() taking
// one byte.
template <typename Test, typename Picks>
[[gnu::always_inline]] inline size_t firstPicked(std::string_view text, Test test, Picks picks) {
    const char* const p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto picked = test(text_search::load16(p + i));
        uint64_t halves[2];
        memcpy(halves, &picked, sizeof(halves));
        // The lowest picked byte comes first.
        if (halves[0] != 0) return i + static_cast<size_t>(__builtin_ctzll(halves[0])) / 8;
        if (halves[1] != 0) return i + 8 + static_cast<size_t>(__builtin_ctzll(halves[1])) / 8;
    }
    for (; i < n; ++i) {
        if (picks(p[i])) return i;
    }
    return n;
}

}  // namespace text_search

// Where the first byte below limit stands in text, or its size where none is.
inline size_t firstByteBelow(std::string_view text, uint8_t limit) {
    const text_search::Bytes16 limits = text_search::Bytes16{} + limit;
    return text_search::firstPicked(
            text, [&](text_search::Bytes16 bytes) { return bytes < limits; },
            [&](char c) { return static_cast<uint8_t>(c) < limit; });
}

// Where the first blank (isBlank()) stands in text, or where nulToo the first blank or NUL; its
// size where none is.
template <bool nulToo>
inline size_t firstBlank(std::string_view text) {
    using text_search::Bytes16;
    const Bytes16 spaces = Bytes16{} + static_cast<uint8_t>(' ');
    const Bytes16 tabs = Bytes16{} + static_cast<uint8_t>('\t');
    const Bytes16 controlBlanks = Bytes16{} + static_cast<uint8_t>('\r' - '\t' + 1);
    return text_search::firstPicked(
            text,
            [&](Bytes16 bytes) {
                // The blanks are ' ' and the five from '\t' to '\r'.
                const auto blank = (bytes == spaces) | (bytes - tabs < controlBlanks);
                if constexpr (nulToo) return blank | (bytes == Bytes16{});
                return blank;
            },
            [](char c) { return isBlank(c) || (nulToo && c == '\0'); });
}

// The first occurrence of pattern in text, or null. Each position is tested by two of the
// pattern's bytes at once, sixteen positions to a vector and 64 a round, and only where both match
// are the bytes compared (a third byte tested made the search of a record some 40% slower). The
// two are its least common bytes: a record's lines pass a test of common ones often, and each
// candidate costs about what searching 500 bytes does.
inline const char* findText(std::string_view text, std::string_view pattern) {
    using text_search::Bytes16;
    using text_search::load16;
    const size_t size = pattern.size();
    if (size == 0) return text.data();
    if (text.size() < size) return nullptr;
    const text_search::TestedBytes tested = text_search::leastCommonTwo(pattern);
    const size_t first = tested.first;
    const size_t last = tested.last;
    const Bytes16 firstByte = Bytes16{} + static_cast<uint8_t>(pattern[first]);
    const Bytes16 lastByte = Bytes16{} + static_cast<uint8_t>(pattern[last]);
    const char* const start = text.data();
    const size_t starts = text.size() - size + 1;
    const auto candidates = [&](size_t at) {
        const char* p = start + at;
        return (load16(p + first) == firstByte) & (load16(p + last) == lastByte);
    };
    // The first of the sixteen positions from at whose candidate holds the pattern, or null.
    const auto firstMatch = [&](size_t at) -> const char* {
        uint64_t halves[2];
        const auto found = candidates(at);
        memcpy(halves, &found, sizeof(halves));
        for (size_t half = 0; half < 2; ++half) {
            // Each candidate is a byte of all ones; the lowest comes first.
            uint64_t bits = halves[half];
            while (bits != 0) {
                const unsigned byte = static_cast<unsigned>(__builtin_ctzll(bits)) / 8;
                const char* p = start + at + half * 8 + byte;
                if (text_search::sameBytes(p, pattern)) return p;
                bits &= ~(uint64_t{0xff} << byte * 8);
            }
        }
        return nullptr;
    };
    size_t i = 0;
    for (; i + 64 <= starts; i += 64) {
        const auto round =
                candidates(i) | candidates(i + 16) | candidates(i + 32) | candidates(i + 48);
        if (!text_search::anySet(round)) continue;
        for (size_t chunk = i; chunk < i + 64; chunk += 16) {
            if (const char* at = firstMatch(chunk)) return at;
        }
    }
    for (; i + 16 <= starts; i += 16) {
        if (const char* at = firstMatch(i)) return at;
    }
    // Every block a reader searches ends in these few positions: the same two bytes are tested
    // first, or each would cost a comparison.
    for (; i < starts; ++i) {
        const char* at = start + i;
        if (at[first] == pattern[first] && at[last] == pattern[last] &&
            text_search::sameBytes(at, pattern)) {
            return at;
        }
    }
    return nullptr;
}

}  // namespace vestro
