// The typed reader of query output: rows of a fixed number of values, numbers
// parsed and range-checked, texts as printed or decoded from hex().
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/SqlRowReader.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

// Turns each row back into its printed values through Size and Text, so whole results compare as
// nested string vectors.
std::vector<Strings> Values(const std::vector<TSqlRow>& rows) {
    std::vector<Strings> values;
    for (const TSqlRow& row : rows) {
        Strings one;
        for (size_t k = 0; k < row.Size(); ++k) one.push_back(row.Text(k));
        values.push_back(one);
    }
    return values;
}

// Each case gives the printed output, the column count, the rows expected and the number of lines
// skipped as malformed. A line is cut at its first columns-1 bars, so with two columns "1|a | b|c"
// gives "1" and "a | b|c". A line with too few bars, such as "rest of x", or "1|2" for three
// columns, is dropped and counted.
TEST(ReadSqlRows, SplitsEachRowIntoItsColumnsTheLastTakingTheRest) {
    struct Case {
        std::string output;
        size_t columns;
        std::vector<Strings> rows;
        size_t malformed;
    };
    const Case cases[] = {
        {"", 2, {}, 0},
        {"1|a\r\n2|b\n", 2, {{"1", "a"}, {"2", "b"}}, 0},
        {"1|a | b|c\n", 2, {{"1", "a | b|c"}}, 0},  // the last text keeps its "|"
        {"1|\n", 2, {{"1", ""}}, 0},                // an empty last value is a value
        {"|\n", 2, {{"", ""}}, 0},                  // NULL, NULL
        {"1|x\nrest of x\n2|y\n", 2, {{"1", "x"}, {"2", "y"}}, 1},
        {"1|2|3\n1|2\n", 3, {{"1", "2", "3"}}, 1},
        {"7\n\n", 1, {{"7"}, {""}}, 0},
    };
    for (const Case& c : cases) {
        // Starts at 99 so the check below proves ReadSqlRows writes the count, zero included.
        size_t malformed = 99;
        EXPECT_EQ(Values(ReadSqlRows(c.output, c.columns, &malformed)), c.rows) << c.output;
        EXPECT_EQ(malformed, c.malformed) << c.output;
    }
    // Lines too short for the column count are passed over. "only" gives no row, while in the next
    // text the line "x" is skipped and the row comes from "3|4".
    EXPECT_FALSE(ReadFirstSqlRow("only\n", 2));
    EXPECT_EQ(ReadFirstSqlRow("x\n3|4\n", 2)->Text(1), "4");
}

// Integer takes the whole text as a decimal integer inside the given bounds, so a leading blank, a
// fraction, an exponent or trailing text give nothing. The 0 and -5 rows show the other ranges: Id
// starts at 1, and Count at 0.
TEST(TSqlRow, NumbersAreWholeAndInRangeOrNothing) {
    struct Case {
        std::string text;
        std::optional<int64_t> int64;
        std::optional<int32_t> int32, id;
        std::optional<int64_t> count;
    };
    const Case cases[] = {
        {"42", 42, 42, 42, 42},
        {"0", 0, 0, std::nullopt, 0},
        {"-5", -5, -5, std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647, 2147483647, 2147483647},
        {"2147483648", 2147483648LL, std::nullopt, std::nullopt, 2147483648LL},
        {"9223372036854775807", INT64_MAX, std::nullopt, std::nullopt, INT64_MAX},
        {"9.22337203685478e+18", std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // 2^63 as REAL
        {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // NULL
        {"abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"4); DROP TABLE songTable; --", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {" 4", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const TSqlRow row({c.text});
        EXPECT_EQ(row.Integer(0, INT64_MIN, INT64_MAX), c.int64) << c.text;
        EXPECT_EQ(row.Int32(0), c.int32) << c.text;
        EXPECT_EQ(row.Id(0), c.id) << c.text;
        EXPECT_EQ(row.Count(0), c.count) << c.text;
    }
    // A text that parses but lies outside the bounds is nothing too. A column past the row's end
    // reads as empty text.
    EXPECT_EQ(TSqlRow({"5"}).Integer(0, 1, 4), std::nullopt);
    EXPECT_EQ(TSqlRow({"5"}).Text(3), "");
}

// HexBytes decodes digit pairs of either case. An odd digit count, a non-hex digit or the '-' mark
// give nothing. HexText also reads the bytes as Windows-1252 into UTF-8, so E9 becomes C3 A9 while
// ASCII bytes, zero included, pass unchanged.
TEST(TSqlRow, HexTextsComeBackByteForByte) {
    struct Case {
        std::string hex;
        std::optional<std::string> bytes, text;
    };
    const Case cases[] = {
        {"", "", ""},
        {"612762", "a'b", "a'b"},
        {"0D0A7C00", std::string("\r\n|\0", 4), std::string("\r\n|\0", 4)},
        {"E9", "\xE9", "\xC3\xA9"},  // Windows-1252 e acute, read into UTF-8
        {"e9", "\xE9", "\xC3\xA9"},
        {"-", std::nullopt, std::nullopt},  // the NULL mark
        {"ABC", std::nullopt, std::nullopt},
        {"4G", std::nullopt, std::nullopt},
    };
    // Starts longer than any decoded result, so each success must replace the whole string rather
    // than append to it or overwrite only its front.
    std::string room = "left from an earlier, longer text";
    for (const Case& c : cases) {
        const TSqlRow row({c.hex});
        EXPECT_EQ(row.HexBytes(0), c.bytes) << c.hex;
        EXPECT_EQ(row.HexText(0), c.text) << c.hex;
        EXPECT_EQ(row.HexBytesInto(0, room), c.bytes.has_value()) << c.hex;
        if (c.bytes) {
            EXPECT_EQ(room, *c.bytes) << c.hex;
        }
    }
    // With true, a NULL prints as '-', which HexBytes rejects, while an empty stored value still
    // decodes to an empty string.
    EXPECT_EQ(HexColumn("cFileName"), "hex(cFileName)");
    EXPECT_EQ(HexColumn("a.x", true), "case when a.x is null then '-' else hex(a.x) end");
}

TEST(TSqlRow, ALineReadIntoTheSameRowGivesWhatReadFirstSqlRowGives) {
    // One row read line after line, as a query is read row by row: longer and
    // shorter values in turn, none left over from the line before.
    const std::vector<std::string> lines = {
        "12|a much longer value than the next|x|last|with|bars",
        "1|b|c|d",
        "",
        "1|2",
        "7||",
        "first\r\n1|2|3|rest",  // a line end inside: the rows of the whole text
        "1|2\n3|4|5|6",
        "|||",
    };
    // One row object is reused for every line, so a value left over from a longer line, such as
    // the first line's "last|with|bars" tail, would show in the compare.
    TSqlRow row;
    for (const std::string& line : lines) {
        const std::optional<TSqlRow> expected = ReadFirstSqlRow(line, 4);
        // ReadLine must succeed exactly where ReadFirstSqlRow finds a row; here it fails for "",
        // "1|2" and "7||".
        ASSERT_EQ(row.ReadLine(line, 4), expected.has_value()) << line;
        if (!expected) continue;
        ASSERT_EQ(row.Size(), 4u) << line;
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(row.Text(k), expected->Text(k)) << line << " column " << k;
    }
    // After four-column reads, one column takes the whole line and shrinks Size to 1.
    ASSERT_TRUE(row.ReadLine("only", 1));
    EXPECT_EQ(row.Size(), 1u);
    EXPECT_EQ(row.Text(0), "only");
}

}  // namespace
}  // namespace velmora
