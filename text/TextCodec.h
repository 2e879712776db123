// Text conversions that need the standard library only: UTF-8, UTF-16 and
// Windows-1252 into one another, trimming, ASCII letter case and whole numbers.
// Header-only, so that the metadata readers use it without linking anything
// beyond the standard library; text/Text.h adds what needs ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// ---- UTF-8 ----

// Length (1-4) of the valid UTF-8 sequence at text[i], 0 when none starts there:
// a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF
// or a sequence cut short. With codePoint, the decoded value is stored there.
inline size_t Utf8SequenceLength(std::string_view text, size_t i, char32_t* codePoint = nullptr) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        if (codePoint) *codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (length > text.size() - i) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (codePoint) *codePoint = cp;
    return length;
}

// Walks a UTF-8 text: valid(cp) for every valid sequence, in order, and
// invalid(byte) for every byte that starts none (it is then passed over alone).
template <typename Valid, typename Invalid>
inline void ForEachUtf8CodePoint(std::string_view text, Valid valid, Invalid invalid) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = Utf8SequenceLength(text, i, &cp);
        if (length == 0) {
            invalid(static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            valid(cp);
            i += length;
        }
    }
}

// True when the whole text is valid UTF-8.
inline bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Appends one code point (at most U+10FFFF) as UTF-8.
inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code points of a UTF-8 text, for work done code point by code point. A byte
// that starts no valid sequence stands for itself as U+DC80..U+DCFF (0xDC00 plus
// the byte), a lone surrogate that valid UTF-8 never holds, so that
// EncodeUtf8Escaped gives back the very same bytes.
inline std::vector<int32_t> DecodeUtf8Escaped(std::string_view text) {
    std::vector<int32_t> out;
    out.reserve(text.size());
    ForEachUtf8CodePoint(
        text, [&out](char32_t cp) { out.push_back(static_cast<int32_t>(cp)); },
        [&out](unsigned char byte) { out.push_back(0xDC00 + byte); });
    return out;
}

// UTF-8 of code points; U+DC80..U+DCFF become the byte they stand for.
inline std::string EncodeUtf8Escaped(const std::vector<int32_t>& codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const int32_t cp : codePoints) {
        if (cp >= 0xDC80 && cp <= 0xDCFF)
            out += static_cast<char>(cp - 0xDC00);
        else
            AppendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

// ---- UTF-16 ----

// UTF-8 of UTF-16 code units; a surrogate without its partner becomes U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Appends one code point as UTF-16 (a surrogate pair above U+FFFF).
inline void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// UTF-16 of UTF-8; a byte that starts no sequence becomes U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    ForEachUtf8CodePoint(
        text, [&out](char32_t cp) { AppendUtf16(out, cp); }, [&out](unsigned char) { out += u'\uFFFD'; });
    return out;
}

// ---- Windows-1252 ----

// The code point of a Windows-1252 byte. The five codes Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the C1 control of the same
// number, as Windows' own conversion does.
inline char32_t Windows1252CodePoint(unsigned char byte) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte;
}

// The Windows-1252 byte of a code point; nullopt when Windows-1252 has none.
inline std::optional<unsigned char> Windows1252ByteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (unsigned byte = 0x80; byte <= 0x9F; ++byte)
        if (Windows1252CodePoint(static_cast<unsigned char>(byte)) == cp)
            return static_cast<unsigned char>(byte);
    return std::nullopt;
}

// UTF-8 of Windows-1252 bytes.
inline std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

// Windows-1252 bytes of a UTF-8 text. A character Windows-1252 lacks becomes "?",
// as Windows' conversion without best-fit mapping gives it; so does every byte
// that is not part of valid UTF-8.
inline std::string Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachUtf8CodePoint(
        text,
        [&out](char32_t cp) {
            const std::optional<unsigned char> byte = Windows1252ByteOf(cp);
            out += byte ? static_cast<char>(*byte) : '?';
        },
        [&out](unsigned char) { out += '?'; });
    return out;
}

// True when Utf8ToWindows1252 keeps every character of the text.
inline bool FitsWindows1252(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = Utf8SequenceLength(text, i, &cp);
        if (length == 0 || !Windows1252ByteOf(cp)) return false;
        i += length;
    }
    return true;
}

// ---- Trimming ----

// A character of code 32 or less: blanks and control characters, the NULs that
// end fixed-width fields included.
inline bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The text without leading characters of code 32 or less.
inline std::string_view ControlTrimmedStart(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && IsBlankOrControl(text[first])) ++first;
    return text.substr(first);
}

// The text without trailing characters of code 32 or less.
inline std::string_view ControlTrimmedEnd(std::string_view text) {
    size_t last = text.size();
    while (last > 0 && IsBlankOrControl(text[last - 1])) --last;
    return text.substr(0, last);
}

// The text without characters of code 32 or less at either end.
inline std::string_view ControlTrimmed(std::string_view text) {
    return ControlTrimmedEnd(ControlTrimmedStart(text));
}

// ControlTrimmed as a string of its own.
inline std::string TrimControl(std::string_view text) {
    return std::string(ControlTrimmed(text));
}

// The text without white space (blank, tab, CR, LF, VT, FF) at either end.
inline std::string TrimWhite(std::string_view text) {
    auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    size_t first = 0, last = text.size();
    while (first < last && white(text[first])) ++first;
    while (last > first && white(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

// ---- ASCII letter case ----

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with ASCII letters in lower case; every other byte as it is.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// The text with ASCII letters in upper case; every other byte as it is.
inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// ---- Whole numbers ----

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole decimal number with an optional sign and nothing else (no blanks), in
// the 64-bit range; nullopt for anything else.
inline std::optional<int64_t> ParseInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Gathered as a negative number: its range reaches one further than the positive one.
    int64_t value = 0;
    for (const char c : text) {
        if (!IsAsciiDigit(c)) return std::nullopt;
        const int digit = c - '0';
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    return value;
}

// ParseInt64 within the 32-bit range.
inline std::optional<int32_t> ParseInt32(std::string_view text) {
    const std::optional<int64_t> value = ParseInt64(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(*value);
}

// ParseInt32 with a fallback value.
inline int32_t ParseInt32Or(std::string_view text, int32_t fallback) {
    return ParseInt32(text).value_or(fallback);
}

// The number the digits at the start of the text make, after leading characters
// of code 32 or less: "3/12" gives 3, "07" gives 7. 0 without a digit, or when the
// number passes the 32-bit range.
inline int32_t LeadingNumber(std::string_view text) {
    text = ControlTrimmedStart(text);
    int64_t value = 0;
    for (size_t i = 0; i < text.size() && IsAsciiDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(value);
}

}  // namespace velmora
