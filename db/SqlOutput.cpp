#include "db/SqlOutput.h"

#include <charconv>
#include <limits>

namespace velmora {

std::string QuoteSql(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    for (char c : text) {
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
    for (size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
        values.push_back(row.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < row.size()) values.push_back(row.substr(start));
    return values;
}

std::string TrimSqlText(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

bool TryParseSqlInteger(const std::string& text, int32_t& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no "+"; a leading one is still a decimal integer.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+')) return false;
    }
    if (begin == end) return false;
    int32_t parsed = 0;
    auto [ptr, ec] = std::from_chars(begin, end, parsed, 10);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

int32_t SqlSingleNumber(const std::string& output, int32_t fallback) {
    int32_t value = 0;
    return TryParseSqlInteger(TrimSqlText(output), value) ? value : fallback;
}

}  // namespace velmora
