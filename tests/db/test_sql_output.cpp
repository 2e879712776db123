#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/SqlOutput.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

TEST(QuoteSql, DoublesEverySingleQuote) {
    EXPECT_EQ(QuoteSql(""), "");
    EXPECT_EQ(QuoteSql("plain"), "plain");
    EXPECT_EQ(QuoteSql("it's"), "it''s");
    EXPECT_EQ(QuoteSql("''"), "''''");
    EXPECT_EQ(QuoteSql("a\"b|c"), "a\"b|c");
}

TEST(SplitSqlLines, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        std::string output;
        Strings lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},  // max() on an empty table: one empty row
        {"\r\n", {""}},
        {"1\n2\n", {"1", "2"}},
        {"1\r\n2\r\n", {"1", "2"}},
        {"1\r2\r", {"1", "2"}},  // a lone CR ends a line too
        {"1\n\r2", {"1", "", "2"}},
        {"1\n\n2\n", {"1", "", "2"}},
        {"last", {"last"}},  // text after the last line end is a row when not empty
    };
    for (const Case& c : cases) EXPECT_EQ(SplitSqlLines(c.output), c.lines) << "output: " << c.output;
}

TEST(SplitSqlValues, KeepsEmptyValuesButNotAnEmptyTail) {
    struct Case {
        std::string row;
        Strings values;
    };
    const Case cases[] = {
        {"", {}},
        {"1", {"1"}},
        {"1|name", {"1", "name"}},
        {"1|", {"1"}},  // empty text after the last "|" does not count
        {"|", {""}},
        {"||", {"", ""}},
        {"|x", {"", "x"}},
        {"1||3", {"1", "", "3"}},
        {"1|a|b", {"1", "a", "b"}},  // a value holding "|" arrives split
        {"1| a ", {"1", " a "}},     // values are not trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(SplitSqlValues(c.row), c.values) << "row: " << c.row;
}

TEST(TrimSqlText, RemovesControlCharactersAndBlanksAtBothEnds) {
    EXPECT_EQ(TrimSqlText(""), "");
    EXPECT_EQ(TrimSqlText(" \t\r\n"), "");
    EXPECT_EQ(TrimSqlText("\x01 a b \x1f"), "a b");
    EXPECT_EQ(TrimSqlText("\xc3\xa9"), "\xc3\xa9");  // bytes above 127 stay
}

TEST(SqlSingleNumber, ConvertsTheTrimmedOutputOrFallsBack) {
    struct Case {
        std::string output;
        int32_t fallback;
        int32_t expected;
    };
    const Case cases[] = {
        {"7\n", 0, 7},
        {"  42 \r\n", 0, 42},
        {"-559030611\n", 0, -559030611},
        {"+5\n", 0, 5},
        {"\n", 0, 0},      // max() of an empty table
        {"", -3, -3},      // no row
        {"1\n2\n", 0, 0},  // several rows do not convert
        {"1.5\n", 9, 9},
        {"12abc\n", 9, 9},
        {"2147483647\n", 0, 2147483647},
        {"2147483648\n", 9, 9},  // beyond 32 bits
        {"-2147483648\n", 0, -2147483647 - 1},
        {"- 1\n", 9, 9},
        {"+-1\n", 9, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlSingleNumber(c.output, c.fallback), c.expected) << "output: " << c.output;
    }
}

}  // namespace
}  // namespace velmora
