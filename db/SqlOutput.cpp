/*
 * Stateless helpers over plain strings: quoting SQL literals, cutting the engine's printed output
 * into lines and "|"-separated values, and reading a trimmed output as one 32-bit number, with
 * character sets, trimming and integer parsing left to the text codec functions.
 */
#include "db/SqlOutput.h"

#include <optional>

#include "text/TextCodec.h"

namespace velmora {

std::string QuoteSql(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    for (char c : text) {
        // For example it's becomes it''s; no surrounding quotes are added.
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

std::vector<std::string> SplitSqlLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < output.size()) {
        char c = output[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(output.substr(start, i - start));
            // A CR directly followed by LF is one line end, so "a\r\nb" gives "a" and "b" rather
            // than an extra empty row between them.
            if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < output.size()) lines.push_back(output.substr(start));
    return lines;
}

std::vector<std::string> SplitSqlValues(const std::string& row) {
    std::vector<std::string> values;
    size_t start = 0;
    // Each search resumes after the previous bar: "1||x|" yields "1", "" and "x", and the empty
    // text after the last bar is dropped.
    for (size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
        values.push_back(row.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < row.size()) values.push_back(row.substr(start));
    return values;
}

std::string StoredTextOf(const std::string& text) {
    return Windows1252ToUtf8(Utf8ToWindows1252(text));
}

bool StoresExactly(const std::string& text) {
    return FitsWindows1252(text) && text.find("\r\n") == std::string::npos;
}

std::string TrimSqlText(const std::string& text) {
    return TrimControl(text);
}

bool TryParseSqlInteger(const std::string& text, int32_t& value) {
    const std::optional<int32_t> parsed = ParseInt32(text);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

int32_t SqlSingleNumber(const std::string& output, int32_t fallback) {
    int32_t value = 0;
    // " 42\r\n" trims to "42" and gives 42; two rows keep their inner line end, fail to parse and
    // give fallback.
    return TryParseSqlInteger(TrimSqlText(output), value) ? value : fallback;
}

}  // namespace velmora
