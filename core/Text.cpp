/*
 * UTF-8 text helpers for the catalogue: checking byte sequences, turning Latin-1 accented letters
 * into ASCII, trimming, path parts, integer parsing, case folding and locale-aware comparison.
 * Utf8SequenceLength is the one decoder shared by StripAccents and IsValidUtf8. FoldCase serves on
 * its own and as the fallback of CompareTextLocale. The collator is built once, on the first
 * comparison, and every later call shares it.
 */
#include "Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

// Replacement of the code points U+00A0..U+00FF; 0 keeps the character.
constexpr std::array<char, 96> MakeAccentTable() {
    // Zero-initialised, so every code point not set below keeps its character; the index is cp -
    // 0xA0, so 96 entries cover U+00A0..U+00FF.
    std::array<char, 96> t{};
    auto set = [&t](int from, int to, char c) {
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

// Counted in characters, with each invalid byte counting as one, and checked before anything
// changes, so an over-long text comes back untouched.
constexpr size_t kStripAccentsMaxChars = 100000;

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t len;
    uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; for
    // example C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid instead of being read past the
    // end.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, code points above U+10FFFF and UTF-16
    // surrogates.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

void StripAccents(std::string& text) {
    size_t chars = 0;
    // The first pass only counts, so the limit applies before any output is built.
    for (size_t i = 0; i < text.size();) {
        size_t len = Utf8SequenceLength(text, i);
        i += len == 0 ? 1 : len;
        if (++chars > kStripAccentsMaxChars) return;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = Utf8SequenceLength(text, i);
        // Only two-byte sequences can encode U+00A0..U+00FF; "é" (C3 A9) gives cp 0xE9 and table
        // index 0x49, which yields 'e', so the text shrinks by one byte.
        if (len == 2) {
            uint32_t cp = ((static_cast<unsigned char>(text[i]) & 0x1F) << 6) |
                          (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (cp >= 0xA0 && cp <= 0xFF && kAccentTable[cp - 0xA0] != 0) {
                out.push_back(kAccentTable[cp - 0xA0]);
                i += 2;
                continue;
            }
        }
        // An invalid byte is copied alone, and decoding starts again at the next byte.
        if (len == 0) len = 1;
        out.append(text, i, len);
        i += len;
    }
    text.swap(out);
}

std::string TrimControl(std::string_view text) {
    // Drops every byte up to 32 (space and all control bytes), a wider set than TrimWhite's six;
    // bytes of 0x80 and above stay in both.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return std::string(text.substr(b, e - b));
}

std::string TrimWhite(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsWhite(text[b])) ++b;
    while (e > b && IsWhite(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// "a/b/c.mp3" gives "a/b", and "/x" gives "" because the slash is at position 0.
std::string FolderPart(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

// The dot is sought only after the last slash, so "a.b/c" gives ""; "song.mp3" gives ".MP3" and
// "x." gives ".".
std::string ExtensionUpper(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t p = name.rfind('.');
    if (p == std::string::npos) return {};
    std::string ext = name.substr(p);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    int64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The cap of 2147483648 lets "-2147483648" through and keeps long digit strings from
        // growing the accumulator; a positive 2147483648 fails the range check below.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t ParseInt32Or(std::string_view text, int32_t fallback) {
    return ParseInt32(text).value_or(fallback);
}

std::string FoldCase(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    std::string out;
    // Pure ASCII skips ICU; only A-Z change.
    if (ascii) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    u.foldCase();
    u.toUTF8String(out);
    return out;
}

int CompareTextLocale(std::string_view a, std::string_view b) {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> collator;
    // call_once builds the collator once, even if several threads compare at the same time; if
    // creation fails it stays null, and every call then uses the fallback below.
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C/POSIX locale's collation orders by code, upper case first; the
        // root collation is what a user of such a system expects instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string(locale.getName()).find("POSIX") != std::string::npos) locale = icu::Locale::getRoot();
        collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            collator.reset();
            return;
        }
        // At secondary strength accents count but letter case does not: "abc" and "ABC" compare
        // equal, "e" and "é" do not.
        collator->setStrength(icu::Collator::SECONDARY);
    });
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), a.size()),
                                                   icu::StringPiece(b.data(), b.size()), status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    // The fallback compares the folded texts byte by byte: case-insensitive, but not ordered by
    // locale.
    std::string fa = FoldCase(a), fb = FoldCase(b);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

// An empty text counts as valid.
bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace velmora
