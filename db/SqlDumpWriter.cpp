/*
 * Builds an SQL text dump of an open SQLite database in out_, much as the sqlite3 shell's .dump
 * does. Write wraps everything in a transaction and sends each table row of sqlite_schema through
 * DumpSchemaQuery, DumpCallback and DumpTable, which write the definition and then one INSERT per
 * row; index, trigger and view definitions follow. Three members are shared across the calls: out_
 * collects the text, errors_ counts failures and turns the final COMMIT into a ROLLBACK, and
 * writableSchema_ records that the dump switched writable_schema on and must switch it off again.
 * On SQLITE_CORRUPT the schema query is run a second time and each table's rows are read again in
 * the opposite unordered order, so more of a damaged file comes out.
 */
#include "db/SqlDumpWriter.h"

#include <cstdint>
#include <cstring>

#include "db/SqlScriptReader.h"
#include "db/SqliteText.h"

namespace velmora {
namespace {

// sqlite3_snprintf formatting, which knows the "%!" and "%q" forms the shell uses.
template <typename... Args>
std::string SqlitePrintf(const char* format, Args... args) {
    // The text is allocated by SQLite and must be released with sqlite3_free; a null result (out
    // of memory) becomes "".
    char* text = sqlite3_mprintf(format, args...);
    std::string result = text ? text : "";
    sqlite3_free(text);
    return result;
}

// The first string of the two, or a generated one, that does not occur in text.
std::string UnusedString(const std::string& text, const char* first, const char* second) {
    if (text.find(first) == std::string::npos) return first;
    if (text.find(second) == std::string::npos) return second;
    // When both given strings occur in text, "(first0)", "(first1)" and so on are tried in turn.
    // The candidates all differ and text is finite, so the loop ends.
    for (unsigned i = 0;; ++i) {
        std::string candidate = SqlitePrintf("(%s%u)", first, i);
        if (text.find(candidate) == std::string::npos) return candidate;
    }
}

// A text as an SQL constant: single quotes doubled, line ends written through
// replace() so that the dump keeps one statement per line.
void AppendQuotedEscapedString(std::string& out, const std::string& text) {
    // Fast path: with no quote or line end the text is only wrapped, so abc becomes 'abc'.
    if (text.find_first_of("'\n\r") == std::string::npos) {
        out += '\'';
        out += text;
        out += '\'';
        return;
    }
    const bool hasNewline = text.find('\n') != std::string::npos;
    const bool hasReturn = text.find('\r') != std::string::npos;
    std::string newlineName;
    std::string returnName;
    // The placeholder names are picked so that they do not occur in text, so replace() only
    // touches the line ends. For example, a CR LF text comes out as
    // replace(replace('a\r\nb','\r',char(13)),'\n',char(10)), where the placeholders are the
    // literal backslash pairs.
    if (hasNewline) {
        out += "replace(";
        newlineName = UnusedString(text, "\\n", "\\012");
    }
    if (hasReturn) {
        out += "replace(";
        returnName = UnusedString(text, "\\r", "\\015");
    }
    out += '\'';
    for (char c : text) {
        if (c == '\'') {
            out += "''";
        } else if (c == '\n') {
            out += newlineName;
        } else if (c == '\r') {
            out += returnName;
        } else {
            out += c;
        }
    }
    out += '\'';
    if (hasReturn) out += ",'" + returnName + "',char(13))";
    if (hasNewline) out += ",'" + newlineName + "',char(10))";
}

// Each byte becomes two lowercase hex digits, high nibble first, so 0xA5 is written as a5; a size
// of 0 gives X''.
void AppendHexBlob(std::string& out, const void* data, int size) {
    static const char hex[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    out += "X'";
    for (int i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0f];
    }
    out += '\'';
}

void AppendRealConstant(std::string& out, double r) {
    uint64_t bits = 0;
    std::memcpy(&bits, &r, sizeof bits);
    // These are the IEEE 754 patterns of positive and negative infinity. 1e999 overflows to
    // infinity when it is read back.
    if (bits == 0x7ff0000000000000ULL) {
        out += "1e999";
    } else if (bits == 0xfff0000000000000ULL) {
        out += "-1e999";
    } else {
        // Whole numbers in the 64-bit range print as "<n>.0"; everything else
        // (fractions and magnitudes beyond that range) with 20 significant digits.
        constexpr double twoTo63 = 9223372036854775808.0;
        // The range test comes before the cast because converting an out-of-range double to an
        // integer is undefined; NaN fails it and takes the %!.20g branch. For example, 3.0 prints
        // as 3.0, while 2.5 and 1e300 take %!.20g.
        if (r >= -twoTo63 && r < twoTo63 && r == static_cast<double>(static_cast<sqlite3_int64>(r))) {
            out += SqlitePrintf("%lld.0", static_cast<sqlite3_int64>(r));
        } else {
            out += SqlitePrintf("%!.20g", r);
        }
    }
}

// "" for a name usable bare in SQL, else the double quote it needs.
char QuoteCharFor(const std::string& name) {
    // A name needs quotes when it is empty, starts with neither a letter nor '_', holds any other
    // character than letters, digits or '_', or is an SQL keyword. For example, my col and order
    // are quoted and track_no is not.
    auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isAlnum = [&](unsigned char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
    if (name.empty() || (!isAlpha(name[0]) && name[0] != '_')) return '"';
    for (char c : name) {
        if (!isAlnum(static_cast<unsigned char>(c)) && c != '_') return '"';
    }
    return sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())) ? '"' : 0;
}

// Quote characters inside the name are doubled, so a"b becomes "a""b".
std::string QuotedName(const std::string& name) {
    char quote = QuoteCharFor(name);
    if (!quote) return name;
    std::string result(1, quote);
    for (char c : name) {
        result += c;
        if (c == quote) result += quote;
    }
    result += quote;
    return result;
}

}  // namespace

// The whole database as SQL text: every table's definition followed by its rows,
// then the indexes, triggers and views, in one transaction.
void TSqlDumpWriter::Write() {
    // Foreign key checks are off so that the replayed INSERTs can fill the tables in any order.
    out_ += "PRAGMA foreign_keys=OFF;\n";
    out_ += "BEGIN TRANSACTION;\n";
    writableSchema_ = false;
    // writable_schema makes SQLite read as much of the schema as it can, even
    // from a damaged sqlite_schema table.
    sqlite3_exec(db_, "SAVEPOINT dump; PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    errors_ = 0;
    // The sort key tbl_name='sqlite_sequence' is false for every other table, so sqlite_sequence
    // comes last. Its DELETE and INSERTs then run after every other table's rows and set the final
    // counters.
    DumpSchemaQuery(
        "SELECT name, type, sql FROM sqlite_schema AS o "
        "WHERE (true) AND type=='table'"
        "  AND sql NOT NULL"
        " ORDER BY tbl_name='sqlite_sequence', rowid");
    DumpIndexesTriggersViews(
        "SELECT sql FROM sqlite_schema AS o "
        "WHERE (true) AND sql NOT NULL"
        "  AND type IN ('index','trigger','view')");
    // writableSchema_ is true only after WriteDefinition inserted a virtual table's row straight
    // into sqlite_schema.
    if (writableSchema_) {
        out_ += "PRAGMA writable_schema=OFF;\n";
        writableSchema_ = false;
    }
    sqlite3_exec(db_, "PRAGMA writable_schema=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE dump;", nullptr, nullptr, nullptr);
    // A counted error makes a replay of the dump apply nothing.
    out_ += errors_ ? "ROLLBACK; -- due to errors\n" : "COMMIT;\n";
}

int TSqlDumpWriter::DumpSchemaQuery(const std::string& query) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, query.c_str(), &TSqlDumpWriter::DumpCallback, this, &error);
    // The corruption marker goes into the dump, and the query is run again in reverse rowid order.
    // Output of the first pass stays in out_, and a clean second pass still returns
    // SQLITE_CORRUPT, so the caller sees the damage.
    if (rc == SQLITE_CORRUPT) {
        out_ += "/****** CORRUPTION ERROR *******/\n";
        if (error) {
            out_ += std::string("/****** ") + error + " ******/\n";
            sqlite3_free(error);
            error = nullptr;
        }
        rc = sqlite3_exec(db_, (query + " ORDER BY rowid DESC").c_str(), &TSqlDumpWriter::DumpCallback, this,
                          &error);
        if (rc) {
            out_ += std::string("/****** ERROR: ") + (error ? error : "") + " ******/\n";
        } else {
            rc = SQLITE_CORRUPT;
        }
    }
    sqlite3_free(error);
    return rc;
}

// A nonzero return would stop sqlite3_exec, so every row returns 0. Rows of another shape are
// skipped.
int TSqlDumpWriter::DumpCallback(void* self, int columnCount, char** values, char** /*names*/) {
    if (columnCount != 3 || values == nullptr) return 0;
    static_cast<TSqlDumpWriter*>(self)->DumpTable(values[0], values[1], values[2]);
    return 0;
}

void TSqlDumpWriter::DumpTable(const char* table, const char* type, const char* sql) {
    if (table == nullptr || type == nullptr || sql == nullptr) return;
    // Rows are dumped only for type 'table' whose definition was written. Internal sqlite_ tables
    // other than sequence and stat, and virtual tables, get no rows.
    if (!WriteDefinition(table, sql) || std::strcmp(type, "table") != 0) return;
    DumpTableRows(table);
}

bool TSqlDumpWriter::WriteDefinition(const std::string& table, const char* sql) {
    if (table == "sqlite_sequence") {
        out_ += "DELETE FROM sqlite_sequence;\n";
        return true;
    }
    // The glob's ? matches one character, so sqlite_stat1 through sqlite_stat4 qualify. ANALYZE
    // sqlite_schema makes those tables exist before their INSERTs replay.
    if (sqlite3_strglob("sqlite_stat?", table.c_str()) == 0) {
        out_ += "ANALYZE sqlite_schema;\n";
        return true;
    }
    if (table.rfind("sqlite_", 0) == 0) return false;
    // A virtual table is recreated by a direct sqlite_schema row with rootpage 0, and %q doubles
    // single quotes. Its rows are not dumped.
    if (std::strncmp(sql, "CREATE VIRTUAL TABLE", 20) == 0) {
        if (!writableSchema_) {
            out_ += "PRAGMA writable_schema=ON;\n";
            writableSchema_ = true;
        }
        out_ += SqlitePrintf(
                    "INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql)"
                    "VALUES('table','%q','%q',0,'%q');",
                    table.c_str(), table.c_str(), sql) +
                "\n";
        return false;
    }
    // The definition as stored; one that ends in a comment gets what closes it
    // before the ";".
    std::string definition = sql;
    if (definition.find("/*") != std::string::npos || definition.find("--") != std::string::npos) {
        for (const char* terminator : {"", "*/", "\n"}) {
            std::string candidate = definition + terminator + ";";
            if (SqlIsComplete(candidate)) {
                candidate.pop_back();
                definition = candidate;
                break;
            }
        }
    }
    // This matches only names that start with a quote. substr(13) drops the 13 characters of
    // "CREATE TABLE ", so CREATE TABLE "t"(x) becomes CREATE TABLE IF NOT EXISTS "t"(x).
    if (sqlite3_strglob("CREATE TABLE ['\"]*", definition.c_str()) == 0) {
        out_ += "CREATE TABLE IF NOT EXISTS " + definition.substr(13) + ";\n";
    } else {
        out_ += definition + ";\n";
    }
    return true;
}

void TSqlDumpWriter::DumpTableRows(const std::string& table) {
    std::vector<std::string> columns;
    if (!TableColumnList(table.c_str(), columns)) {
        ++errors_;
        return;
    }
    std::string select = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) {
        select += QuotedName(columns[i]);
        if (i + 1 < columns.size()) select += ",";
    }
    select += " FROM " + QuotedName(table);

    const std::string destination = QuotedName(table);
    int rc = DumpRows(select, destination);
    // rc & 0xff keeps the primary code of an extended result code. On corruption the unordered
    // scan is read again in the other direction, so rows beyond the damaged spot can come out, and
    // the setting is restored afterwards. The first read's rc still counts an error.
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        out_ += "/****** CORRUPTION ERROR *******/\n";
        ToggleSelectOrder();
        DumpRows(select, destination);
        ToggleSelectOrder();
    }
    if (rc) ++errors_;
}

int TSqlDumpWriter::DumpRows(const std::string& select, const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, select.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK || stmt == nullptr) return rc;
    // The column count is read only once a row exists, so an empty table writes nothing.
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const int columnCount = sqlite3_column_count(stmt);
        do {
            WriteInsert(stmt, columnCount, table);
        } while (sqlite3_step(stmt) == SQLITE_ROW);
    }
    // sqlite3_finalize returns the error of the last failed step, so a scan that stopped mid-table
    // reaches the caller.
    return sqlite3_finalize(stmt);
}

void TSqlDumpWriter::WriteInsert(sqlite3_stmt* stmt, int columnCount, const std::string& table) {
    out_ += "INSERT INTO " + table + " VALUES(";
    for (int i = 0; i < columnCount; ++i) {
        if (i > 0) out_ += ',';
        const int type = sqlite3_column_type(stmt, i);
        // Blobs are written from their raw bytes as hex, before any text form is asked for.
        if (type == SQLITE_BLOB) {
            AppendHexBlob(out_, sqlite3_column_blob(stmt, i), sqlite3_column_bytes(stmt, i));
            continue;
        }
        const char* text = ColumnText(stmt, i);
        if (text == nullptr || type == SQLITE_NULL) {
            out_ += "NULL";
        } else if (type == SQLITE_TEXT) {
            AppendQuotedEscapedString(out_, text);
        } else if (type == SQLITE_INTEGER) {
            out_ += text;
        } else {
            // Reals are formatted from the double itself rather than from SQLite's text, so the
            // value keeps 20 significant digits.
            AppendRealConstant(out_, sqlite3_column_double(stmt, i));
        }
    }
    out_ += ");\n";
}

// The table's column names in order. A table whose rowid is not an alias of an
// INTEGER PRIMARY KEY still dumps without it, as the shell does by default.
bool TSqlDumpWriter::TableColumnList(const char* table, std::vector<std::string>& columns) {
    // %Q wraps the name in single quotes and doubles any inside. In table_info, column 1 is the
    // column name.
    char* pragma = sqlite3_mprintf("PRAGMA table_info=%Q", table);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, pragma, -1, &stmt, nullptr);
    sqlite3_free(pragma);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* name = ColumnText(stmt, 1);
        columns.emplace_back(name ? name : "");
    }
    sqlite3_finalize(stmt);
    // An empty list, which an unknown table also gives, is treated as failure.
    return !columns.empty();
}

void TSqlDumpWriter::DumpIndexesTriggersViews(const char* query) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, query, -1, &stmt, nullptr);
    if (rc != SQLITE_OK || stmt == nullptr) {
        out_ += "/**** ERROR: (" + std::to_string(rc) + ") " + sqlite3_errmsg(db_) + " *****/\n" +
                SqlErrorContext(query, db_);
        // Corruption is reported in the text but not counted, so on its own it does not turn the
        // dump into a ROLLBACK.
        if ((rc & 0xff) != SQLITE_CORRUPT) ++errors_;
        sqlite3_finalize(stmt);
        return;
    }
    rc = sqlite3_step(stmt);
    const int columnCount = sqlite3_column_count(stmt);
    while (rc == SQLITE_ROW) {
        const char* first = ColumnText(stmt, 0);
        out_ += first ? first : "(null)";
        for (int i = 1; i < columnCount; ++i) {
            const char* value = ColumnText(stmt, i);
            out_ += ",";
            out_ += value ? value : "(null)";
        }
        // A definition with a "--" comment would swallow a ";" on its own line end.
        std::string definition = first ? first : "";
        out_ += definition.find("--") != std::string::npos ? "\n;\n" : ";\n";
        rc = sqlite3_step(stmt);
    }
    rc = sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        out_ += "/**** ERROR: (" + std::to_string(rc) + ") " + sqlite3_errmsg(db_) + " *****/\n";
        if ((rc & 0xff) != SQLITE_CORRUPT) ++errors_;
    }
}

// The current setting is read and the opposite is written. Two calls around a re-read therefore
// leave it as it was.
void TSqlDumpWriter::ToggleSelectOrder() {
    sqlite3_stmt* stmt = nullptr;
    int setting = 0;
    sqlite3_prepare_v2(db_, "PRAGMA reverse_unordered_selects", -1, &stmt, nullptr);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) setting = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    std::string pragma = "PRAGMA reverse_unordered_selects(" + std::to_string(!setting) + ")";
    sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace velmora
