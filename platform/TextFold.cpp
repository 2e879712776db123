/*
 * Turns UTF-8 into code points and back so that case folding, done per code point by ICU's
 * u_foldCase, can run over any byte string. A byte that does not start a valid sequence becomes
 * U+DC00 plus that byte when decoded and turns back into the same byte when encoded, so such bytes
 * come through FoldCase as they were.
 */
#include "platform/TextFold.h"

#include <unicode/uchar.h>

namespace velmora::platform::detail {

std::vector<int32_t> DecodeUtf8(const std::string& text) {
    std::vector<int32_t> out;
    // A text never has more code points than bytes.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        unsigned char lead = bytes[i];
        size_t extra = 0;
        int32_t cp = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Leads 0xC0, 0xC1 (overlong) and 0xF5..0xFF (past U+10FFFF) match no branch and keep
        // extra at 0, which makes them invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        }
        // All continuation bytes must lie inside the text: lead 0xE2 at 0 of a 2-byte text needs
        // bytes 1 and 2, and 0 + 2 < 2 fails.
        bool valid = extra > 0 && i + extra < size;
        for (size_t k = 1; valid && k <= extra; ++k) {
            unsigned char b = bytes[i + k];
            if ((b & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        if (valid && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                      (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            // Only the lead byte is taken; the next bytes are decoded afresh, so E2 41 gives
            // U+DCE2 then 'A'.
            out.push_back(0xDC00 + lead);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::string EncodeUtf8(const std::vector<int32_t>& codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (int32_t cp : codePoints) {
        // Checked before the ranges so that a stood-in byte comes out as one raw byte, not as
        // three bytes of UTF-8.
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00);
        } else if (cp < 0x80) {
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
    return out;
}

int32_t FoldCodePoint(int32_t c) {
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

std::string FoldCase(const std::string& text) {
    std::vector<int32_t> cps = DecodeUtf8(text);
    for (auto& c : cps) c = FoldCodePoint(c);
    return EncodeUtf8(cps);
}

}  // namespace velmora::platform::detail
