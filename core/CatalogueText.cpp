/*
 * Replaces accented Latin-1 letters in UTF-8 text with ASCII letters, using a 96-entry table built
 * at compile time and indexed by code point minus 0xA0. StripAccents counts characters first and
 * stops over the limit, then rebuilds the text, replacing only those characters whose table entry
 * is nonzero.
 */
#include "core/CatalogueText.h"

#include <array>
#include <cstdint>

namespace velmora {

namespace {

// Replacement of the code points U+00A0..U+00FF; 0 keeps the character.
constexpr std::array<char, 96> MakeAccentTable() {
    std::array<char, 96> t{};
    auto set = [&t](int from, int to, char c) {
        // Index is cp - 0xA0, so from and to must stay within 0xA0..0xFF.
        for (int cp = from; cp <= to; ++cp) t[cp - 0xA0] = c;
    };
    set(0xA2, 0xA2, 'c');
    set(0xA7, 0xA7, 's');
    set(0xC0, 0xC5, 'A');
    set(0xC7, 0xC7, 'C');
    set(0xC8, 0xCB, 'E');
    set(0xCC, 0xCF, 'I');
    set(0xD1, 0xD1, 'N');
    set(0xD2, 0xD6, 'O');
    set(0xD7, 0xD7, 'x');
    set(0xD8, 0xD8, 'o');
    set(0xD9, 0xDC, 'U');
    set(0xDD, 0xDD, 'Y');
    set(0xDF, 0xDF, 'B');
    set(0xE0, 0xE6, 'a');
    set(0xE7, 0xE7, 'c');
    set(0xE8, 0xEB, 'e');
    set(0xEC, 0xEF, 'i');
    set(0xF0, 0xF0, 'd');
    set(0xF1, 0xF1, 'n');
    set(0xF2, 0xF6, 'o');
    set(0xF9, 0xFC, 'u');
    set(0xFD, 0xFD, 'y');
    set(0xFE, 0xFE, 'p');
    set(0xFF, 0xFF, 'y');
    return t;
}
constexpr std::array<char, 96> kAccentTable = MakeAccentTable();

constexpr size_t kStripAccentsMaxChars = 100000;

}  // namespace

void StripAccents(std::string& text) {
    size_t chars = 0;
    // Counting pass: each invalid byte counts as one character, and returning here leaves text
    // untouched.
    for (size_t i = 0; i < text.size();) {
        size_t len = Utf8SequenceLength(text, i);
        // Length 0 marks an invalid byte; stepping one keeps the loop moving.
        i += len == 0 ? 1 : len;
        if (++chars > kStripAccentsMaxChars) return;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t len = Utf8SequenceLength(text, i, &cp);
        // U+00A0..U+00FF encode as two bytes, so only these can match: "é" is C3 A9, cp 0xE9,
        // index 0x49, in 0xE8..0xEB, giving 'e'.
        if (len == 2) {
            if (cp >= 0xA0 && cp <= 0xFF && kAccentTable[cp - 0xA0] != 0) {
                out.push_back(kAccentTable[cp - 0xA0]);
                i += 2;
                continue;
            }
        }
        if (len == 0) len = 1;
        out.append(text, i, len);
        i += len;
    }
    // Text changes only once the rebuild is whole.
    text.swap(out);
}

}  // namespace velmora
