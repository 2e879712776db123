/*
 * Turns engine output lines into TSqlRow value lists and reads typed values from them: every
 * numeric accessor goes through Integer (ParseInt64 plus a range), and the hex accessors decode
 * digit pairs into raw bytes before any Windows-1252 to UTF-8 conversion. ReadSqlRows splits whole
 * outputs, ReadLine reuses one row's storage per line, and HexColumn builds the matching select
 * expression.
 */
#include "db/SqlRowReader.h"

#include <limits>

#include "db/SqlOutput.h"
#include "text/TextCodec.h"

namespace velmora {

namespace {

// Either letter case is accepted; -1 makes the caller reject the whole value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

const std::string& TSqlRow::Text(size_t column) const {
    // A static empty string, so a column past the end still returns a valid reference.
    static const std::string none;
    return column < values_.size() ? values_[column] : none;
}

std::optional<int64_t> TSqlRow::Integer(size_t column, int64_t min, int64_t max) const {
    const std::optional<int64_t> value = ParseInt64(Text(column));
    if (!value || *value < min || *value > max) return std::nullopt;
    return value;
}

std::optional<int32_t> TSqlRow::Int32(size_t column) const {
    const std::optional<int64_t> value =
        Integer(column, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!value) return std::nullopt;
    // The cast cannot narrow: Integer already kept the value within the 32-bit range.
    return static_cast<int32_t>(*value);
}

std::optional<int32_t> TSqlRow::Id(size_t column) const {
    const std::optional<int64_t> value = Integer(column, 1, kLargestSqlId);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<int64_t> TSqlRow::Count(size_t column) const {
    return Integer(column, 0, std::numeric_limits<int64_t>::max());
}

bool TSqlRow::ReadLine(const std::string& line, size_t columns) {
    if (line.empty()) return false;
    // A line end inside: the rows are found as a whole output's are.
    if (line.find_first_of("\r\n") != std::string::npos) {
        std::optional<TSqlRow> row = ReadFirstSqlRow(line, columns);
        if (!row) return false;
        values_ = std::move(row->values_);
        return true;
    }
    // Zero columns reads as one, so the whole line becomes a single value.
    if (columns == 0) columns = 1;
    values_.resize(columns);
    size_t start = 0;
    // Only the first columns - 1 bars split: with columns 2, "7|a|b" gives "7" and "a|b". Too few
    // bars return false with the earlier values already overwritten.
    for (size_t k = 0; k + 1 < columns; ++k) {
        const size_t bar = line.find('|', start);
        if (bar == std::string::npos) return false;
        values_[k].assign(line, start, bar - start);
        start = bar + 1;
    }
    values_[columns - 1].assign(line, start);
    return true;
}

bool TSqlRow::HexBytesInto(size_t column, std::string& bytes) const {
    const std::string& hex = Text(column);
    if (hex.size() % 2 != 0) return false;
    // Two digits make one byte: "4A" gives 4 * 16 + 10 = 74. On failure bytes stays resized and
    // partly written.
    bytes.resize(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i / 2] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::optional<std::string> TSqlRow::HexBytes(size_t column) const {
    std::string bytes;
    if (!HexBytesInto(column, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> TSqlRow::HexText(size_t column) const {
    std::optional<std::string> bytes = HexBytes(column);
    if (!bytes) return std::nullopt;
    return Windows1252ToUtf8(*bytes);
}

std::vector<TSqlRow> ReadSqlRows(const std::string& output, size_t columns, size_t* malformed) {
    std::vector<TSqlRow> rows;
    size_t bad = 0;
    if (columns == 0) columns = 1;
    for (const std::string& line : SplitSqlLines(output)) {
        std::vector<std::string> values;
        values.reserve(columns);
        size_t start = 0;
        while (values.size() + 1 < columns) {
            const size_t bar = line.find('|', start);
            if (bar == std::string::npos) break;
            values.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        // With columns 3, "1|x" stops after one value and is counted as malformed; an empty line
        // passes only when columns is 1.
        if (values.size() + 1 < columns) {
            ++bad;
            continue;
        }
        values.push_back(line.substr(start));
        rows.emplace_back(std::move(values));
    }
    if (malformed) *malformed = bad;
    return rows;
}

std::optional<TSqlRow> ReadFirstSqlRow(const std::string& output, size_t columns) {
    // The whole output is split before the first row is taken.
    std::vector<TSqlRow> rows = ReadSqlRows(output, columns);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::string HexColumn(const std::string& column, bool nullMark) {
    // The NULL mark "-" has odd length, so HexBytes reads it as nullopt.
    if (!nullMark) return "hex(" + column + ")";
    return "case when " + column + " is null then '-' else hex(" + column + ") end";
}

}  // namespace velmora
