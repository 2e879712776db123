// The one reader of the rows a query prints: every value that comes back from
// MyDb is turned into a typed value here before the program uses it again. A
// whole number is parsed and range-checked; a text is either taken as printed
// (the one text of a row that may hold "|" goes last) or, where its bytes must
// come back exactly (a line end, a "|", a NUL), selected as hex() and decoded.
// A value of the wrong type reads as nullopt: the caller drops or replaces it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// The largest id the program writes or takes from MyDb: ids are 32-bit.
inline constexpr int64_t kLargestSqlId = 2147483647;

class TSqlRow {
  public:
    TSqlRow() = default;
    explicit TSqlRow(std::vector<std::string> values) : values_(std::move(values)) {}

    // Takes the values of one line the engine gave for a row, as
    // ReadFirstSqlRow(line, columns) reads it, keeping the room of the values
    // before: a query read row by row allocates nothing once the first rows
    // have made room. False where ReadFirstSqlRow finds no row (the row then
    // holds nothing usable).
    bool ReadLine(const std::string& line, size_t columns);

    size_t Size() const { return values_.size(); }
    // The value as printed ("" for NULL); "" past the last column.
    const std::string& Text(size_t column) const;
    // A whole decimal number from min to max, nothing else (no blanks, no
    // fraction); nullopt for a text, a NULL, a real or a number out of range.
    std::optional<int64_t> Integer(size_t column, int64_t min, int64_t max) const;
    // Integer within the 32-bit range.
    std::optional<int32_t> Int32(size_t column) const;
    // An id the program can use: 1 to kLargestSqlId.
    std::optional<int32_t> Id(size_t column) const;
    // A count: 0 to the 64-bit maximum.
    std::optional<int64_t> Count(size_t column) const;
    // The bytes of a text selected as hex() (MyDb's own bytes, Windows-1252);
    // nullopt when the value is no even run of hexadecimal digits.
    std::optional<std::string> HexBytes(size_t column) const;
    // The same into bytes, its room reused; false for nullopt.
    bool HexBytesInto(size_t column, std::string& bytes) const;
    // HexBytes read as Windows-1252, as UTF-8 (what RunSql gives for a text).
    std::optional<std::string> HexText(size_t column) const;

  private:
    std::vector<std::string> values_;
};

// The rows of a query's output that hold exactly `columns` values. A row ends at
// CR LF, a lone CR or a lone LF; its values are split at the first columns - 1
// "|" and the last value takes the rest of the row, "|" included. A line with
// fewer values is no row of the query (the rest of a text that held a line
// end) and is left out; malformed, when given, receives how many were.
std::vector<TSqlRow> ReadSqlRows(const std::string& output, size_t columns, size_t* malformed = nullptr);

// The first row of ReadSqlRows; nullopt when there is none.
std::optional<TSqlRow> ReadFirstSqlRow(const std::string& output, size_t columns);

// The SQL expression that selects a text column so that HexBytes reads it
// back exactly: hex(column), or "-" for NULL when nullMark is set (hex() gives
// "" for NULL and for an empty text alike).
std::string HexColumn(const std::string& column, bool nullMark = false);

}  // namespace velmora
