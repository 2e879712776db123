// How a script is split into what the shell runs: a table of scripts and the
// items the reader hands the embedded engine, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/SqlScriptReader.h"

namespace velmora {
namespace {

using TKind = TSqlScriptItem::TKind;

// Holds the three fields of a TSqlScriptItem that the cases check; the defaulted operator== lets
// EXPECT_EQ compare whole vectors of items at once.
struct TItem {
    TKind Kind;
    std::string Text;
    int StartLine;
    bool operator==(const TItem&) const = default;
};

// Printer that gtest uses for a TItem in failure messages; the name table is indexed by the kind's
// integer value, so its order must follow TKind's enumerators: Echo, DotCommand, Statements,
// Incomplete.
void PrintTo(const TItem& item, std::ostream* os) {
    static const char* const kinds[] = {"Echo", "DotCommand", "Statements", "Incomplete"};
    *os << kinds[static_cast<int>(item.Kind)] << "@" << item.StartLine << " \"" << item.Text << "\"";
}

// Drains the reader: Next refills the one reused item and returns false at the end, so each item
// is copied out before the next call overwrites it.
std::vector<TItem> Items(const std::string& script) {
    TSqlScriptReader reader(script);
    std::vector<TItem> items;
    TSqlScriptItem item;
    while (reader.Next(item)) items.push_back({item.Kind, item.Text, item.StartLine});
    return items;
}

TEST(SqlScriptReader, SplitsAsTheShellReads) {
    const struct {
        const char* Why;
        std::string Script;
        std::vector<TItem> Expected;
    } cases[] = {
        {"nothing", "", {}},
        {"one statement", "select 1;\n", {{TKind::Statements, "select 1;", 1}}},
        {"a group on one line runs as one",
         "select 1; select 2;\n",
         {{TKind::Statements, "select 1; select 2;", 1}}},
        {"CR LF and a last line without a line end",
         "select 1;\r\n  select 2;",
         {{TKind::Statements, "select 1;", 1}, {TKind::Statements, "select 2;", 2}}},
        {"blank and comment lines are only echoed",
         "\n-- note\nselect 1;\n",
         {{TKind::Echo, "", 1}, {TKind::Echo, "-- note", 2}, {TKind::Statements, "select 1;", 3}}},
        {"a statement over lines", "select\n1\n;\n", {{TKind::Statements, "select\n1\n;", 1}}},
        {"a semicolon inside a text does not end it",
         "select 'a;\nb';\n",
         {{TKind::Statements, "select 'a;\nb';", 1}}},
        {"a semicolon inside a block comment does not end it",
         "select 1 /* ;\n*/;\n",
         {{TKind::Statements, "select 1 /* ;\n*/;", 1}}},
        {"a trigger body holds semicolons",
         "CREATE TRIGGER t AFTER INSERT ON a BEGIN\nSELECT 1;\nEND;\n",
         {{TKind::Statements, "CREATE TRIGGER t AFTER INSERT ON a BEGIN\nSELECT 1;\nEND;", 1}}},
        {"\"go\" and \"/\" alone on a line end a statement",
         "select 1\nGO\nselect 2\n /\n",
         {{TKind::Statements, "select 1\n;", 1}, {TKind::Statements, "select 2\n;", 3}}},
        {"dot-commands and # lines stand on their own outside a statement",
         ".echo on\n# note\nselect 1;\n.dump\n",
         {{TKind::DotCommand, ".echo on", 1},
          {TKind::Echo, "# note", 2},
          {TKind::Statements, "select 1;", 3},
          {TKind::DotCommand, ".dump", 4}}},
        {"a dot inside a statement is part of it", "select\n.5;\n", {{TKind::Statements, "select\n.5;", 1}}},
        {"the script ends inside a statement",
         "select 1;\nselect 'open\n",
         {{TKind::Statements, "select 1;", 1}, {TKind::Incomplete, "select 'open", 2}}},
    };
    // Why names the failing case, since the loop gives every case the same test name.
    for (const auto& c : cases) EXPECT_EQ(Items(c.Script), c.Expected) << c.Why;
}

TEST(SqlScriptReader, BlanksOfTheScanner) {
    // The six C whitespace characters all count as blanks.
    for (char c : std::string(" \t\n\v\f\r")) EXPECT_TRUE(IsSqlSpace(c)) << static_cast<int>(c);
    // The length 4 keeps the embedded NUL in the string, so it is checked as not a blank too.
    for (char c : std::string("a;\0_", 4)) EXPECT_FALSE(IsSqlSpace(c)) << static_cast<int>(c);
}

}  // namespace
}  // namespace velmora
