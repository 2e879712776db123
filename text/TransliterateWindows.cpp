// TransliterateToLatin without ICU, for Windows: the Latin spellings that ICU's
// "Any-Latin; Latin-ASCII" gives for the scripts most often met in song names
// on such players: Latin letters with marks (through the system's canonical
// decomposition, NormalizeString), Cyrillic (Russian, Ukrainian, Belarusian,
// Serbian, Macedonian) and Greek, with the Greek rules that look at the
// neighbouring letters. Any other character (CJK, Arabic, emoji ...) is kept
// as it is.
#include <string>
#include <vector>

#include "text/WindowsApi.h"

#include "text/TextCodec.h"
#include "text/Transliterate.h"

namespace velmora {

namespace {

// The Cyrillic letters U+0400 to U+045F in ICU's spelling (ISO 9 with its marks
// taken off).
constexpr const char* kCyrillic[0x60] = {
    "E", "E", "D", "G", "E", "Z", "I", "I", "J", "L", "N",  "C", "K", "I", "U", "D",  // U+0400
    "A", "B", "V", "G", "D", "E", "Z", "Z", "I", "J", "K",  "L", "M", "N", "O", "P",  // U+0410
    "R", "S", "T", "U", "F", "H", "C", "C", "S", "S", "\"", "Y", "'", "E", "U", "A",  // U+0420
    "a", "b", "v", "g", "d", "e", "z", "z", "i", "j", "k",  "l", "m", "n", "o", "p",  // U+0430
    "r", "s", "t", "u", "f", "h", "c", "c", "s", "s", "\"", "y", "'", "e", "u", "a",  // U+0440
    "e", "e", "d", "g", "e", "z", "i", "i", "j", "l", "n",  "c", "k", "i", "u", "d",  // U+0450
};

// Latin letters that have no decomposition, and the ligatures ICU spells out,
// by code point.
struct TLatinSpelling {
    char32_t Code;
    const char* Latin;
};
constexpr TLatinSpelling kLatinWithoutDecomposition[] = {
    {0x0110, "D"},   {0x0111, "d"},   {0x0126, "H"},  {0x0127, "h"},  {0x0131, "i"},  {0x0132, "IJ"},
    {0x0133, "ij"},  {0x0138, "q"},   {0x013F, "L"},  {0x0140, "l"},  {0x0141, "L"},  {0x0142, "l"},
    {0x0149, "'n"},  {0x014A, "N"},   {0x014B, "n"},  {0x0166, "T"},  {0x0167, "t"},  {0x01C4, "DZ"},
    {0x01C5, "Dz"},  {0x01C6, "dz"},  {0x01C7, "LJ"}, {0x01C8, "Lj"}, {0x01C9, "lj"}, {0x01CA, "NJ"},
    {0x01CB, "Nj"},  {0x01CC, "nj"},  {0x0268, "i"},  {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},
    {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"}, {0xFB06, "st"},
};

const char* LatinWithoutDecomposition(char32_t c) {
    for (const TLatinSpelling& spelling : kLatinWithoutDecomposition)
        if (spelling.Code == c) return spelling.Latin;
    return nullptr;
}

bool IsGreekLetter(char32_t c) {
    return (c >= 0x0391 && c <= 0x03A9) || (c >= 0x03B1 && c <= 0x03C9);
}
bool IsGreekUpper(char32_t c) {
    return c >= 0x0391 && c <= 0x03A9;
}
char32_t GreekLower(char32_t c) {
    return IsGreekUpper(c) ? c + 0x20 : c;
}
bool IsLowerLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0x03B1 && c <= 0x03C9) || (c >= 0x0430 && c <= 0x045F);
}

// A Greek lower-case letter in Latin letters, on its own.
const char* GreekLatin(char32_t lower) {
    static constexpr const char* kLetters[25] = {"a", "b", "g", "d",  "e",  "z",  "e", "th", "i",
                                                 "k", "l", "m", "n",  "x",  "o",  "p", "r",  "s",
                                                 "s", "t", "y", "ph", "ch", "ps", "o"};
    return kLetters[lower - 0x03B1];
}

// One character of the text: the letter without its marks, and whether one of
// them was the rough breathing (an "h" in Latin letters).
struct Letter {
    char32_t Original = 0;
    char32_t Base = 0;
    bool Rough = false;
    bool Decomposed = false;
};

bool IsCombiningMark(char16_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

// The canonical decomposition of c through the system: a base letter and
// combining marks. Characters whose decomposition is anything else keep
// themselves.
Letter LetterOf(char32_t c) {
    Letter letter;
    letter.Original = letter.Base = c;
    if (c < 0x00C0 || c >= 0x2000) return letter;
    std::u16string one;
    AppendUtf16(one, c);
    const auto* in = reinterpret_cast<const wchar_t*>(one.data());
    wchar_t out[16] = {};
    const int length = NormalizeString(NormalizationD, in, static_cast<int>(one.size()), out, 16);
    if (length < 2) return letter;
    for (int i = 1; i < length; ++i) {
        if (!IsCombiningMark(static_cast<char16_t>(out[i]))) return letter;
        if (out[i] == 0x0314) letter.Rough = true;
    }
    letter.Base = static_cast<char32_t>(out[0]);
    letter.Decomposed = true;
    return letter;
}

// The Greek letter at i of letters in Latin letters, looking at its neighbours
// as ICU's rules do: "ου", "αυ", "ευ" give "u"; "γ" before "γ", "κ", "ξ", "χ"
// gives "n"; a two-letter spelling of a capital is "Th" before a lower-case
// letter and "TH" otherwise; the rough breathing is an "h" (after "r").
std::string GreekAt(const std::vector<Letter>& letters, size_t i) {
    const char32_t c = letters[i].Base;
    const char32_t lower = GreekLower(c);
    const char32_t before = i > 0 ? GreekLower(letters[i - 1].Base) : 0;
    const char32_t after = i + 1 < letters.size() ? GreekLower(letters[i + 1].Base) : 0;
    std::string latin = GreekLatin(lower);
    if (lower == 0x03C5 && (before == 0x03B1 || before == 0x03B5 || before == 0x03BF)) latin = "u";
    if (lower == 0x03B3 && (after == 0x03B3 || after == 0x03BA || after == 0x03BE || after == 0x03C7))
        latin = "n";
    if (letters[i].Rough) latin = lower == 0x03C1 ? "rh" : "h" + latin;
    if (IsGreekUpper(c)) {
        const bool titleCase =
            latin.size() > 1 && i + 1 < letters.size() && IsLowerLetter(letters[i + 1].Base);
        for (size_t k = 0; k < latin.size(); ++k)
            if (k == 0 || !titleCase) latin[k] = AsciiUpper(latin[k]);
    }
    return latin;
}

}  // namespace

std::string TransliterateToLatin(std::string_view run) {
    std::vector<Letter> letters;
    for (size_t i = 0; i < run.size();) {
        char32_t cp = 0;
        const size_t length = Utf8SequenceLength(run, i, &cp);
        if (length == 0) return std::string(run);  // not UTF-8: left alone
        letters.push_back(LetterOf(cp));
        i += length;
    }
    std::string out;
    for (size_t i = 0; i < letters.size(); ++i) {
        // Cyrillic by the letter itself ("Й" is not "И" with a mark), Greek by
        // its letter without accents.
        const char32_t original = letters[i].Original, c = letters[i].Base;
        if (original >= 0x0400 && original <= 0x045F) {
            out += kCyrillic[original - 0x0400];
        } else if (original == 0x0490 || original == 0x0492) {
            out += 'G';
        } else if (original == 0x0491 || original == 0x0493) {
            out += 'g';
        } else if (IsGreekLetter(c)) {
            out += GreekAt(letters, i);
        } else if (const char* latin = LatinWithoutDecomposition(c)) {
            out += latin;
        } else if (letters[i].Decomposed && c < 0x0250) {
            AppendUtf8(out, c);  // a Latin letter whose marks were taken off
        } else {
            AppendUtf8(out, original);  // kept whole, marks and all
        }
    }
    return out;
}

}  // namespace velmora
