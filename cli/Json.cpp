/*
 * Makes a JSON string literal out of arbitrary bytes. ASCII is copied, with quotes, backslashes
 * and control characters escaped. Each byte at or above 0x80 starts a UTF-8 sequence, which is
 * copied whole when Utf8SequenceLength accepts it and otherwise replaced by U+FFFD one byte at a
 * time.
 */
#include "cli/Json.h"

#include <cstdio>

#include "text/TextCodec.h"

namespace velmora {

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (b < 0x20 || b == 0x7F) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", b);
                        out += buf;
                    } else {
                        out += c;
                    }
            }
            ++i;
            continue;
        }
        const size_t len = Utf8SequenceLength(text, i);
        // Only one byte is replaced and skipped, so the bytes after it are read again as a fresh
        // start.
        if (len == 0) {
            // The UTF-8 encoding of U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

}  // namespace velmora
