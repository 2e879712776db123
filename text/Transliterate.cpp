#include "text/Transliterate.h"

#include "text/TextCodec.h"

namespace velmora {

namespace {

// The length of the UTF-8 sequence at i when it is a character Windows-1252
// lacks; 0 for one it has and for a byte that starts no sequence.
size_t OutsideWindows1252At(std::string_view text, size_t i) {
    char32_t cp = 0;
    const size_t len = Utf8SequenceLength(text, i, &cp);
    if (len == 0 || Windows1252ByteOf(cp)) return 0;
    return len;
}

}  // namespace

std::string LatinForWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t runEnd = i;
        while (runEnd < text.size()) {
            const size_t len = OutsideWindows1252At(text, runEnd);
            if (len == 0) break;
            runEnd += len;
        }
        if (runEnd > i) {
            // A whole run at once: the transform reads words, not letters.
            out += TransliterateToLatin(text.substr(i, runEnd - i));
            i = runEnd;
            continue;
        }
        const size_t len = Utf8SequenceLength(text, i);
        out.append(text.substr(i, len == 0 ? 1 : len));
        i += len == 0 ? 1 : len;
    }
    return out;
}

}  // namespace velmora
