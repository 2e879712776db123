// SQL text helpers shared by every caller of RunSql: quoting a text constant and
// taking the runner's output text apart (rows, values, a single number).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// CR LF, the line end every statement the program builds ends with.
inline constexpr const char* SqlLineEnd = "\r\n";

// The text with every single quote doubled, for use between single quotes in SQL.
std::string QuoteSql(const std::string& text);

// The output split into rows: a line ends at CR LF, a lone CR or a lone LF. The
// text after the last line end is a row only when it is not empty.
std::vector<std::string> SplitSqlLines(const std::string& output);

// A row split into values at every "|": every value before a "|" counts, even an
// empty one; the text after the last "|" counts only when it is not empty.
std::vector<std::string> SplitSqlValues(const std::string& row);

// A text as MyDb holds it, read back: MyDb keeps texts as Windows-1252, so each
// character Windows-1252 lacks (and each byte that is not UTF-8) comes back as
// "?". What a query answers compares with this form of a text, not with the text.
std::string StoredTextOf(const std::string& text);

// True when MyDb holds the text exactly: StoredTextOf gives it back unchanged,
// and it has no carriage return before a line feed (a script's line ends lose
// that CR on the way, in both engines, so a file name holding one would never
// be found again by its stored row).
bool StoresExactly(const std::string& text);

// The text without the characters of code 32 or less at both ends.
std::string TrimSqlText(const std::string& text);

// Converts a whole text as a decimal integer (optional sign, digits, 32-bit
// range); false when it is anything else.
bool TryParseSqlInteger(const std::string& text, int32_t& value);

// The output of a query expected to give one number: trimmed at both ends and
// converted as a decimal integer; fallback when that fails (no row, several rows,
// NULL, not a number).
int32_t SqlSingleNumber(const std::string& output, int32_t fallback);

}  // namespace velmora
