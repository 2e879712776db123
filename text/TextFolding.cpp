// Case folding over whole texts, the same on both systems: valid stretches of
// UTF-8 go to the system's own folding (text_detail::AppendFolded), a byte that
// starts no sequence stays as it is.
#include "text/TextFolding.h"

#include "text/Text.h"

namespace velmora {

std::vector<int32_t> FoldedCodePoints(std::string_view text) {
    std::vector<int32_t> codePoints = DecodeUtf8Escaped(text);
    for (int32_t& c : codePoints) c = FoldCodePoint(c);
    return codePoints;
}

std::string FoldCase(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return AsciiLower(text);
    // Valid stretches are folded whole (full folding may look at neighbours);
    // a byte that starts no sequence is kept between them.
    std::string out;
    out.reserve(text.size());
    size_t runStart = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length != 0) {
            i += length;
            continue;
        }
        text_detail::AppendFolded(out, text.substr(runStart, i - runStart));
        out += text[i];
        runStart = ++i;
    }
    text_detail::AppendFolded(out, text.substr(runStart));
    return out;
}

namespace text_detail {

int CompareFoldedBytes(std::string_view a, std::string_view b) {
    const std::string fa = FoldCase(a), fb = FoldCase(b);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

}  // namespace text_detail
}  // namespace velmora
