// Case folding and comparison through Windows itself (LCMapStringEx and
// CompareStringEx with linguistic casing), in place of ICU.
#include <algorithm>

#include "text/WindowsApi.h"

#include "text/Text.h"
#include "text/TextFolding.h"

namespace velmora {

namespace {

// Lower case by the invariant locale's linguistic rules: the same on every
// machine, whatever the user's language (no Turkish dotless i).
std::u16string Lower(const std::u16string& text) {
    if (text.empty()) return text;
    const auto* in = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    constexpr DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in, size, nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0) return text;
    std::u16string out(static_cast<size_t>(length), u'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in, size, reinterpret_cast<wchar_t*>(out.data()), length,
                      nullptr, nullptr, 0) <= 0)
        return text;
    return out;
}

// Full case folding maps a few letters to several; Windows lowercases one to
// one. These are the expansions of Unicode's full folding for the Latin letters
// and ligatures that occur in song names ("Straße" folds like "STRASSE").
std::u16string ExpandFullFolding(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
            case u'\u00DF':  // sharp s
            case u'\u1E9E':  // capital sharp s
                out += u"ss";
                break;
            case u'\u0149':  // n preceded by apostrophe
                out += u"\u02BCn";
                break;
            case u'\uFB00':
                out += u"ff";
                break;
            case u'\uFB01':
                out += u"fi";
                break;
            case u'\uFB02':
                out += u"fl";
                break;
            case u'\uFB03':
                out += u"ffi";
                break;
            case u'\uFB04':
                out += u"ffl";
                break;
            case u'\uFB05':
            case u'\uFB06':
                out += u"st";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

namespace text_detail {

void AppendFolded(std::string& out, std::string_view validUtf8) {
    out += Utf16ToUtf8(Lower(ExpandFullFolding(Utf8ToUtf16(validUtf8))));
}

}  // namespace text_detail

int32_t FoldCodePoint(int32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
    std::string utf8;
    AppendUtf8(utf8, static_cast<char32_t>(c));
    const std::vector<int32_t> folded = DecodeUtf8Escaped(Utf16ToUtf8(Lower(Utf8ToUtf16(utf8))));
    // One code point in, one out: a mapping to several stays unmapped.
    return folded.size() == 1 ? folded[0] : c;
}

int CompareTextLocale(std::string_view a, std::string_view b) {
    const std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
    // Letter case is ignored, accents are not: "e" < "é" < "f".
    const int r = CompareStringEx(LOCALE_NAME_USER_DEFAULT, LINGUISTIC_IGNORECASE,
                                  reinterpret_cast<const wchar_t*>(wa.data()), static_cast<int>(wa.size()),
                                  reinterpret_cast<const wchar_t*>(wb.data()), static_cast<int>(wb.size()),
                                  nullptr, nullptr, 0);
    if (r == CSTR_LESS_THAN) return -1;
    if (r == CSTR_GREATER_THAN) return 1;
    if (r == CSTR_EQUAL) return 0;
    return text_detail::CompareFoldedBytes(a, b);
}

}  // namespace velmora
