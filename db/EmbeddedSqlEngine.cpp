// The embedded engine reads a script the way the sqlite3 command-line shell reads
// its standard input, so that both engines give the same answers, the same output
// text and the same database: lines are gathered until a line ends a complete
// statement, each gathered group runs statement by statement and stops at its
// first failure, rows are printed as the shell's list mode prints them, and
// ".dump" writes the text the shell writes.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "db/SqlEngine.h"

namespace velmora {
namespace {

// The state of the line scanner between lines: the low byte is the character
// that ends the quote or comment we are in (0 outside), the two flags tell
// whether the text so far holds anything but blanks and comments, and whether its
// last such character was ";".
using TScanState = unsigned;
constexpr TScanState ScanHasDark = 1u << 8;
constexpr TScanState ScanEndingSemi = 2u << 8;
constexpr TScanState ScanCharMask = 0xffu;
constexpr TScanState ScanFlagMask = 3u << 8;
constexpr TScanState ScanStart = 0;

TScanState ScanSetWait(TScanState state, unsigned wait) {
    return wait | (state & ScanFlagMask);
}
bool ScanInPlain(TScanState state) {
    return (state & ScanCharMask) == ScanStart;
}
bool ScanPlainWhite(TScanState state) {
    return (state & ~ScanEndingSemi) == ScanStart;
}
bool ScanSemiTerminated(TScanState state) {
    return (state & ~ScanHasDark) == ScanEndingSemi;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

TScanState ScanLine(const std::string& line, TScanState state) {
    size_t i = 0;
    const size_t n = line.size();
    unsigned wait = state & ScanCharMask;
    while (true) {
        if (wait == 0) {
            // Outside quotes and block comments.
            bool rescan = false;
            while (i < n && !rescan) {
                char c = line[i++];
                if (IsSpace(c)) continue;
                switch (c) {
                    case '-':
                        if (i < n && line[i] == '-') return state;  // the rest is a comment
                        break;
                    case ';':
                        state |= ScanEndingSemi;
                        continue;
                    case '/':
                        if (i < n && line[i] == '*') {
                            ++i;
                            wait = '*';
                            state = ScanSetWait(state, wait);
                            rescan = true;
                            continue;
                        }
                        break;
                    case '[':
                        wait = ']';
                        state = ScanHasDark | wait;
                        rescan = true;
                        continue;
                    case '`':
                    case '\'':
                    case '"':
                        wait = static_cast<unsigned char>(c);
                        state = ScanHasDark | wait;
                        rescan = true;
                        continue;
                    default:
                        break;
                }
                state = (state & ~ScanEndingSemi) | ScanHasDark;
            }
            if (!rescan) return state;
        } else {
            // Inside a quote or a block comment, waiting for its end.
            bool closed = false;
            while (i < n && !closed) {
                char c = line[i++];
                if (static_cast<unsigned char>(c) != wait) continue;
                if (wait == '*') {
                    if (i < n && line[i] == '/') {
                        ++i;
                        closed = true;
                    }
                } else if (wait != ']' && i < n && line[i] == c) {
                    ++i;  // a doubled quote stays inside
                } else {
                    closed = true;
                }
            }
            if (!closed) return state;
            wait = 0;
            state = ScanSetWait(state, 0);
        }
    }
}

// A line holding only "/" or "go" (any case) ends the statement gathered so far.
bool LineIsCommandTerminator(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i < line.size() && line[i] == '/') {
        i += 1;
    } else if (i + 1 < line.size() && (line[i] | 0x20) == 'g' && (line[i + 1] | 0x20) == 'o') {
        i += 2;
    } else {
        return false;
    }
    return ScanLine(line.substr(i), ScanStart) == ScanStart;
}

bool SqlIsComplete(const std::string& sql) {
    return sqlite3_complete(sql.c_str()) != 0;
}

bool LineIsComplete(const std::string& sql) {
    return sql.empty() || SqlIsComplete(sql + ";");
}

// sqlite3_snprintf formatting, which knows the "%!" and "%q" forms the shell uses.
template <typename... Args>
std::string SqlitePrintf(const char* format, Args... args) {
    char* text = sqlite3_mprintf(format, args...);
    std::string result = text ? text : "";
    sqlite3_free(text);
    return result;
}

const char* ColumnText(sqlite3_stmt* stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

// The first string of the two, or a generated one, that does not occur in text.
std::string UnusedString(const std::string& text, const char* first, const char* second) {
    if (text.find(first) == std::string::npos) return first;
    if (text.find(second) == std::string::npos) return second;
    for (unsigned i = 0;; ++i) {
        std::string candidate = SqlitePrintf("(%s%u)", first, i);
        if (text.find(candidate) == std::string::npos) return candidate;
    }
}

// A text as an SQL constant: single quotes doubled, line ends written through
// replace() so that the dump keeps one statement per line.
void AppendQuotedEscapedString(std::string& out, const std::string& text) {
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
    if (bits == 0x7ff0000000000000ULL) {
        out += "1e999";
    } else if (bits == 0xfff0000000000000ULL) {
        out += "-1e999";
    } else {
        // Whole numbers in the 64-bit range print as "<n>.0"; everything else
        // (fractions and magnitudes beyond that range) with 20 significant digits.
        constexpr double twoTo63 = 9223372036854775808.0;
        if (r >= -twoTo63 && r < twoTo63 && r == static_cast<double>(static_cast<sqlite3_int64>(r))) {
            out += SqlitePrintf("%lld.0", static_cast<sqlite3_int64>(r));
        } else {
            out += SqlitePrintf("%!.20g", r);
        }
    }
}

// "" for a name usable bare in SQL, else the double quote it needs.
char QuoteCharFor(const std::string& name) {
    auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isAlnum = [&](unsigned char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
    if (name.empty() || (!isAlpha(name[0]) && name[0] != '_')) return '"';
    for (char c : name) {
        if (!isAlnum(static_cast<unsigned char>(c)) && c != '_') return '"';
    }
    return sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())) ? '"' : 0;
}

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

// The part of a statement around where it failed, with a marker under it.
std::string ErrorContext(const char* sql, sqlite3* db) {
    int offset = -1;
    if (db == nullptr || sql == nullptr || (offset = sqlite3_error_offset(db)) < 0) return "";
    while (offset > 50) {
        --offset;
        ++sql;
        while ((static_cast<unsigned char>(sql[0]) & 0xc0) == 0x80) {
            ++sql;
            --offset;
        }
    }
    size_t len = std::strlen(sql);
    if (len > 78) {
        len = 78;
        while ((static_cast<unsigned char>(sql[len]) & 0xc0) == 0x80) --len;
    }
    std::string code(sql, len);
    for (char& c : code) {
        if (IsSpace(c)) c = ' ';
    }
    if (offset < 25) return "\n  " + code + "\n  " + std::string(offset, ' ') + "^--- error here";
    return "\n  " + code + "\n  " + std::string(offset - 14, ' ') + "error here ---^";
}

class TScriptRun {
  public:
    // kept: a connection to the same file left open by an earlier run, or null.
    // inWork: the run is part of a piece of work whose transaction the connection carries.
    TScriptRun(const std::string& databasePath, std::string& output, std::string& errorText, sqlite3* kept,
               bool inWork)
        : databasePath_(databasePath), out_(output), err_(errorText), db_(kept), inWork_(inWork) {
        if (db_) Attach();
    }

    ~TScriptRun() {
        if (db_) sqlite3_close_v2(db_);
    }

    bool Run(const std::string& script);

    // The connection, for a later run, when it is as a fresh one would be: no
    // transaction left open (it is rolled back, as the shell's exit would) and no
    // setting, attachment or temporary object changed by the script. Null when
    // there is none or it was closed.
    sqlite3* TakeConnection();

  private:
    enum class TMode { List, Insert };

    bool OpenDatabase();
    void Attach();
    static int Authorizer(void* self, int action, const char*, const char*, const char*, const char*);
    void ProcessLines(const std::vector<std::string>& lines);
    void Echo(const std::string& text) {
        if (echo_) out_ += text + "\n";
    }
    // Runs one gathered group; false when it failed.
    bool RunGroup(const std::string& sql, int startLine);
    // Runs the statements of sql until one fails; SQLITE_OK or the failing code,
    // with errorMessage set then.
    int Execute(const char* sql, std::string* errorMessage);
    void ExecutePrepared(sqlite3_stmt* stmt);
    void PrintRow(sqlite3_stmt* stmt, int columnCount);
    // 0 done, 1 failed, 2 stop reading (the database cannot be opened).
    int DoDotCommand(const std::string& line);
    void Dump();
    void DumpTableRow(const char* table, const char* type, const char* sql);
    bool TableColumnList(const char* table, std::vector<std::string>& columns);
    void DumpIndexesTriggersViews(const char* query);
    int DumpSchemaQuery(const std::string& query);
    void ToggleSelectOrder();

    static int DumpCallback(void* self, int columnCount, char** values, char** names);
    static int ProgressHandler(void* self);

    const std::string& databasePath_;
    std::string& out_;
    std::string& err_;
    sqlite3* db_ = nullptr;
    bool echo_ = false;
    bool stopped_ = false;  // the database could not be opened, or the time ran out
    TMode mode_ = TMode::List;
    std::string destTable_;
    int dumpErrors_ = 0;
    bool writableSchema_ = false;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    bool changedConnection_ = false;  // the script changed state that outlives it
    bool inWork_ = false;
};

// The embedded engine stops a script that runs longer than the shell is given.
constexpr auto ScriptTimeLimit = std::chrono::milliseconds(30000);

bool TScriptRun::Run(const std::string& script) {
    if (script.find('\0') != std::string::npos) {
        err_ += "Error: the script holds a NUL byte\n";
        return false;
    }
    deadline_ = std::chrono::steady_clock::now() + ScriptTimeLimit;
    // Lines as the shell reads them: up to each LF, without it and one CR before
    // it; a last line without LF keeps everything.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < script.size()) {
        size_t lf = script.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(script.substr(start));
            break;
        }
        size_t end = lf;
        if (end > start && script[end - 1] == '\r') --end;
        lines.push_back(script.substr(start, end - start));
        start = lf + 1;
    }
    ProcessLines(lines);
    return err_.empty();
}

bool TScriptRun::OpenDatabase() {
    if (db_) return true;
    int rc =
        sqlite3_open_v2(databasePath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (db_ == nullptr || rc != SQLITE_OK || sqlite3_errcode(db_) != SQLITE_OK) {
        err_ += "Error: unable to open database \"" + databasePath_ +
                "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory") + "\n";
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        stopped_ = true;
        return false;
    }
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    Attach();
    return true;
}

void TScriptRun::Attach() {
    sqlite3_progress_handler(db_, 1000, &TScriptRun::ProgressHandler, this);
    sqlite3_set_authorizer(db_, &TScriptRun::Authorizer, this);
}

// Notes every statement whose effect would outlive the script on a connection
// that is kept; nothing is refused.
int TScriptRun::Authorizer(void* self, int action, const char* first, const char*, const char*, const char*) {
    if (action == SQLITE_TRANSACTION && static_cast<TScriptRun*>(self)->inWork_) {
        // Inside a piece of work the script's own transaction joins the work's:
        // its BEGIN and COMMIT do nothing, and a ROLLBACK, which would undo the
        // work done before this script, is refused.
        if (first && std::strcmp(first, "ROLLBACK") == 0) return SQLITE_DENY;
        return SQLITE_IGNORE;
    }
    switch (action) {
        case SQLITE_PRAGMA:
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            static_cast<TScriptRun*>(self)->changedConnection_ = true;
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

sqlite3* TScriptRun::TakeConnection() {
    if (db_ == nullptr) return nullptr;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    if (inWork_) {
        // The work's transaction lives on this connection; the work decides its end.
        sqlite3* taken = db_;
        db_ = nullptr;
        return taken;
    }
    bool reusable = !changedConnection_ && !timedOut_;
    if (reusable && !sqlite3_get_autocommit(db_)) {
        reusable = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
                   sqlite3_get_autocommit(db_);
    }
    if (!reusable) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* taken = db_;
    db_ = nullptr;
    return taken;
}

int TScriptRun::ProgressHandler(void* self) {
    auto* run = static_cast<TScriptRun*>(self);
    if (std::chrono::steady_clock::now() < run->deadline_) return 0;
    run->timedOut_ = true;
    return 1;
}

void TScriptRun::ProcessLines(const std::vector<std::string>& lines) {
    std::string sql;
    int lineNumber = 0;
    int startLine = 0;
    TScanState state = ScanStart;
    for (std::string line : lines) {
        if (stopped_) return;
        ++lineNumber;
        if (ScanInPlain(state) && LineIsCommandTerminator(line) && LineIsComplete(sql)) line = ";";
        state = ScanLine(line, state);
        if (ScanPlainWhite(state) && sql.empty()) {
            Echo(line);
            state = ScanStart;
            continue;
        }
        if (!line.empty() && (line[0] == '.' || line[0] == '#') && sql.empty()) {
            Echo(line);
            if (line[0] == '.' && DoDotCommand(line) == 2) return;
            state = ScanStart;
            continue;
        }
        if (sql.empty()) {
            size_t i = 0;
            while (i < line.size() && IsSpace(line[i])) ++i;
            sql = line.substr(i);
            startLine = lineNumber;
        } else {
            sql += '\n';
            sql += line;
        }
        if (!sql.empty() && ScanSemiTerminated(state) && SqlIsComplete(sql)) {
            Echo(sql);
            RunGroup(sql, startLine);
            sql.clear();
            state = ScanStart;
        } else if (!sql.empty() && ScanPlainWhite(state)) {
            Echo(sql);
            sql.clear();
            state = ScanStart;
        }
    }
    if (!sql.empty()) {
        // The script ended inside a statement: report it and leave it unrun.
        Echo(sql);
        err_ += "Incomplete SQL: " + sql + "\n";
    }
}

bool TScriptRun::RunGroup(const std::string& sql, int startLine) {
    if (!OpenDatabase()) return false;
    std::string message;
    int rc = Execute(sql.c_str(), &message);
    if (timedOut_) {
        err_ += "Error: the script ran longer than " + std::to_string(ScriptTimeLimit.count()) + " ms\n";
        stopped_ = true;
        return false;
    }
    if (rc == SQLITE_OK && message.empty()) return true;
    std::string type = "Error";
    std::string tail = message.empty() ? sqlite3_errmsg(db_) : message;
    if (message.rfind("in prepare, ", 0) == 0) {
        type = "Parse error";
        tail = message.substr(12);
    } else if (message.rfind("stepping, ", 0) == 0) {
        type = "Runtime error";
        tail = message.substr(10);
    }
    err_ += type + " near line " + std::to_string(startLine) + ": " + tail + "\n";
    return false;
}

int TScriptRun::Execute(const char* sql, std::string* errorMessage) {
    int rc = SQLITE_OK;
    while (sql[0] && rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const char* leftover = nullptr;
        rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, &leftover);
        if (rc != SQLITE_OK) {
            if (errorMessage) {
                *errorMessage = std::string("in prepare, ") + sqlite3_errmsg(db_);
                if (rc > 1) *errorMessage += " (" + std::to_string(rc) + ")";
                *errorMessage += ErrorContext(sql, db_);
            }
            break;
        }
        if (stmt == nullptr) {
            // Only blanks or a comment were left.
            sql = leftover;
            while (IsSpace(sql[0])) ++sql;
            continue;
        }
        ExecutePrepared(stmt);
        rc = sqlite3_finalize(stmt);
        if (rc == SQLITE_OK) {
            sql = leftover;
            while (IsSpace(sql[0])) ++sql;
        } else if (errorMessage) {
            *errorMessage = std::string("stepping, ") + sqlite3_errmsg(db_);
            if (rc > 1) *errorMessage += " (" + std::to_string(rc) + ")";
        }
    }
    return rc;
}

void TScriptRun::ExecutePrepared(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_ROW) return;
    const int columnCount = sqlite3_column_count(stmt);
    do {
        PrintRow(stmt, columnCount);
    } while (sqlite3_step(stmt) == SQLITE_ROW);
}

void TScriptRun::PrintRow(sqlite3_stmt* stmt, int columnCount) {
    if (mode_ == TMode::List) {
        // Each value as its text, cut at a zero byte as the shell's printf does.
        for (int i = 0; i < columnCount; ++i) {
            const char* text = ColumnText(stmt, i);
            if (text) out_ += text;
            out_ += i < columnCount - 1 ? "|" : "\n";
        }
        return;
    }
    out_ += "INSERT INTO " + destTable_ + " VALUES(";
    for (int i = 0; i < columnCount; ++i) {
        if (i > 0) out_ += ',';
        const int type = sqlite3_column_type(stmt, i);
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
            AppendRealConstant(out_, sqlite3_column_double(stmt, i));
        }
    }
    out_ += ");\n";
}

int TScriptRun::DoDotCommand(const std::string& line) {
    // Words after the dot, split at blanks; quotes group words.
    std::vector<std::string> args;
    size_t h = 1;
    while (h < line.size()) {
        while (h < line.size() && IsSpace(line[h])) ++h;
        if (h >= line.size()) break;
        if (line[h] == '\'' || line[h] == '"') {
            char delim = line[h++];
            size_t start = h;
            while (h < line.size() && line[h] != delim) ++h;
            args.push_back(line.substr(start, h - start));
            if (h < line.size()) ++h;
        } else {
            size_t start = h;
            while (h < line.size() && !IsSpace(line[h])) ++h;
            args.push_back(line.substr(start, h - start));
        }
    }
    if (args.empty()) return 0;
    if (args[0] == "echo") {
        if (args.size() != 2) {
            err_ += "Usage: .echo on|off\n";
            return 1;
        }
        const std::string& value = args[1];
        bool allDigits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (allDigits) {
            echo_ = value.find_first_not_of('0') != std::string::npos;
        } else if (sqlite3_stricmp(value.c_str(), "on") == 0 || sqlite3_stricmp(value.c_str(), "yes") == 0) {
            echo_ = true;
        } else if (sqlite3_stricmp(value.c_str(), "off") == 0 || sqlite3_stricmp(value.c_str(), "no") == 0) {
            echo_ = false;
        } else {
            err_ += "ERROR: Not a boolean value: \"" + value + "\". Assuming \"no\".\n";
            echo_ = false;
        }
        return 0;
    }
    if (args[0] == "dump" && args.size() == 1) {
        if (!OpenDatabase()) return 2;
        Dump();
        if (timedOut_) {
            err_ += "Error: the script ran longer than " + std::to_string(ScriptTimeLimit.count()) + " ms\n";
            stopped_ = true;
            return 2;
        }
        return 0;
    }
    err_ += "Error: unknown command or invalid arguments:  \"" + args[0] + "\". Enter \".help\" for help\n";
    return 1;
}

// The whole database as SQL text: every table's definition followed by its rows,
// then the indexes, triggers and views, in one transaction.
void TScriptRun::Dump() {
    const bool savedEcho = echo_;
    echo_ = false;
    out_ += "PRAGMA foreign_keys=OFF;\n";
    out_ += "BEGIN TRANSACTION;\n";
    writableSchema_ = false;
    // writable_schema makes SQLite read as much of the schema as it can, even
    // from a damaged sqlite_schema table.
    sqlite3_exec(db_, "SAVEPOINT dump; PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    dumpErrors_ = 0;
    DumpSchemaQuery(
        "SELECT name, type, sql FROM sqlite_schema AS o "
        "WHERE (true) AND type=='table'"
        "  AND sql NOT NULL"
        " ORDER BY tbl_name='sqlite_sequence', rowid");
    DumpIndexesTriggersViews(
        "SELECT sql FROM sqlite_schema AS o "
        "WHERE (true) AND sql NOT NULL"
        "  AND type IN ('index','trigger','view')");
    if (writableSchema_) {
        out_ += "PRAGMA writable_schema=OFF;\n";
        writableSchema_ = false;
    }
    sqlite3_exec(db_, "PRAGMA writable_schema=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE dump;", nullptr, nullptr, nullptr);
    out_ += dumpErrors_ ? "ROLLBACK; -- due to errors\n" : "COMMIT;\n";
    echo_ = savedEcho;
}

int TScriptRun::DumpSchemaQuery(const std::string& query) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, query.c_str(), &TScriptRun::DumpCallback, this, &error);
    if (rc == SQLITE_CORRUPT) {
        out_ += "/****** CORRUPTION ERROR *******/\n";
        if (error) {
            out_ += std::string("/****** ") + error + " ******/\n";
            sqlite3_free(error);
            error = nullptr;
        }
        rc = sqlite3_exec(db_, (query + " ORDER BY rowid DESC").c_str(), &TScriptRun::DumpCallback, this,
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

int TScriptRun::DumpCallback(void* self, int columnCount, char** values, char** /*names*/) {
    if (columnCount != 3 || values == nullptr) return 0;
    static_cast<TScriptRun*>(self)->DumpTableRow(values[0], values[1], values[2]);
    return 0;
}

void TScriptRun::DumpTableRow(const char* table, const char* type, const char* sql) {
    if (table == nullptr || type == nullptr || sql == nullptr) return;
    const std::string tableName = table;
    if (tableName == "sqlite_sequence") {
        out_ += "DELETE FROM sqlite_sequence;\n";
    } else if (sqlite3_strglob("sqlite_stat?", table) == 0) {
        out_ += "ANALYZE sqlite_schema;\n";
    } else if (tableName.rfind("sqlite_", 0) == 0) {
        return;
    } else if (std::strncmp(sql, "CREATE VIRTUAL TABLE", 20) == 0) {
        if (!writableSchema_) {
            out_ += "PRAGMA writable_schema=ON;\n";
            writableSchema_ = true;
        }
        out_ += SqlitePrintf(
                    "INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql)"
                    "VALUES('table','%q','%q',0,'%q');",
                    table, table, sql) +
                "\n";
        return;
    } else {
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
        if (sqlite3_strglob("CREATE TABLE ['\"]*", definition.c_str()) == 0) {
            out_ += "CREATE TABLE IF NOT EXISTS " + definition.substr(13) + ";\n";
        } else {
            out_ += definition + ";\n";
        }
    }

    if (std::strcmp(type, "table") != 0) return;
    std::vector<std::string> columns;
    if (!TableColumnList(table, columns)) {
        ++dumpErrors_;
        return;
    }
    std::string select = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) {
        select += QuotedName(columns[i]);
        if (i + 1 < columns.size()) select += ",";
    }
    select += " FROM " + QuotedName(tableName);

    const std::string savedDest = destTable_;
    const TMode savedMode = mode_;
    destTable_ = QuotedName(tableName);
    mode_ = TMode::Insert;
    int rc = Execute(select.c_str(), nullptr);
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        out_ += "/****** CORRUPTION ERROR *******/\n";
        ToggleSelectOrder();
        Execute(select.c_str(), nullptr);
        ToggleSelectOrder();
    }
    destTable_ = savedDest;
    mode_ = savedMode;
    if (rc) ++dumpErrors_;
}

// The table's column names in order. A table whose rowid is not an alias of an
// INTEGER PRIMARY KEY still dumps without it, as the shell does by default.
bool TScriptRun::TableColumnList(const char* table, std::vector<std::string>& columns) {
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
    return !columns.empty();
}

void TScriptRun::DumpIndexesTriggersViews(const char* query) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, query, -1, &stmt, nullptr);
    if (rc != SQLITE_OK || stmt == nullptr) {
        out_ += "/**** ERROR: (" + std::to_string(rc) + ") " + sqlite3_errmsg(db_) + " *****/\n" +
                ErrorContext(query, db_);
        if ((rc & 0xff) != SQLITE_CORRUPT) ++dumpErrors_;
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
        if ((rc & 0xff) != SQLITE_CORRUPT) ++dumpErrors_;
    }
}

void TScriptRun::ToggleSelectOrder() {
    sqlite3_stmt* stmt = nullptr;
    int setting = 0;
    sqlite3_prepare_v2(db_, "PRAGMA reverse_unordered_selects", -1, &stmt, nullptr);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) setting = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    std::string pragma = "PRAGMA reverse_unordered_selects(" + std::to_string(!setting) + ")";
    sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

TEmbeddedSqlEngine::~TEmbeddedSqlEngine() {
    CloseDatabase();
}

void TEmbeddedSqlEngine::KeepDatabaseOpen(bool keep) {
    keepOpen_ = keep;
    // A work's transaction outlives any batch inside it; the work ends it.
    if (!keep && !inWork_) CloseDatabase();
}

void TEmbeddedSqlEngine::CloseDatabase() {
    // Closing ends a work's transaction unfinished: it is rolled back.
    if (kept_) sqlite3_close_v2(kept_);
    kept_ = nullptr;
    keptPath_.clear();
}

bool TEmbeddedSqlEngine::Run(const std::string& databasePath, const std::string& script, std::string& output,
                             std::string& errorText) {
    output.clear();
    errorText.clear();
    // A kept connection serves only the same file: same path, and the file there
    // still the one it opened (not deleted, moved or replaced since).
    bool sameFile = false;
    if (kept_) {
        struct stat now {};
        sameFile = databasePath == keptPath_ && stat(databasePath.c_str(), &now) == 0 &&
                   now.st_dev == keptDevice_ && now.st_ino == keptInode_;
    }
    if (inWork_) {
        // Nothing of a piece of work may land outside its transaction: not in
        // another file, and not in autocommit after a failure undid the transaction.
        if (!sameFile) {
            errorText = "Error: the database file of the work changed or was closed\n";
            return false;
        }
        if (sqlite3_get_autocommit(kept_)) {
            errorText = "Error: the work's transaction was undone by an earlier failure\n";
            return false;
        }
    } else if (kept_ && !sameFile) {
        CloseDatabase();
    }
    sqlite3* kept = kept_;
    kept_ = nullptr;
    TScriptRun run(databasePath, output, errorText, kept, inWork_);
    const bool ok = run.Run(script);
    sqlite3* connection = run.TakeConnection();
    if (connection && (keepOpen_ || inWork_)) {
        struct stat opened {};
        if (kept || stat(databasePath.c_str(), &opened) == 0) {
            if (!kept) {
                keptDevice_ = opened.st_dev;
                keptInode_ = opened.st_ino;
            }
            kept_ = connection;
            keptPath_ = databasePath;
            connection = nullptr;
        }
    }
    if (connection) sqlite3_close_v2(connection);
    if (!kept_) keptPath_.clear();
    return ok;
}

bool TEmbeddedSqlEngine::BeginWork(const std::string& databasePath, bool scratch, std::string& errorText) {
    errorText.clear();
    EndWork(false, errorText);
    CloseDatabase();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const char* what) {
        errorText = std::string("Error: ") + what + " \"" + databasePath +
                    "\": " + (db ? sqlite3_errmsg(db) : "out of memory") + "\n";
        if (db) sqlite3_close_v2(db);
        return false;
    };
    if (db == nullptr || rc != SQLITE_OK) return fail("unable to open database");
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // A scratch file only counts once the caller has synced it and renamed it into
    // place: its journal may live in memory and nothing needs syncing on the way.
    if (scratch && sqlite3_exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr,
                                nullptr) != SQLITE_OK)
        return fail("unable to prepare database");
    // IMMEDIATE: the write lock is taken now, so a second writer waits or is
    // refused before either has done anything, never half-way.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("unable to start work on database");
    struct stat opened {};
    if (stat(databasePath.c_str(), &opened) != 0) {
        sqlite3_close_v2(db);
        errorText = "Error: the database \"" + databasePath + "\" vanished\n";
        return false;
    }
    kept_ = db;
    keptPath_ = databasePath;
    keptDevice_ = opened.st_dev;
    keptInode_ = opened.st_ino;
    inWork_ = true;
    return true;
}

bool TEmbeddedSqlEngine::EndWork(bool commit, std::string& errorText) {
    if (!inWork_) return true;
    inWork_ = false;
    bool ok = true;
    if (kept_ == nullptr) {
        ok = !commit;
        if (commit) errorText = "Error: the work's database connection was closed before its end\n";
    } else if (sqlite3_get_autocommit(kept_)) {
        ok = !commit;
        if (commit) errorText = "Error: the work's transaction was undone by an earlier failure\n";
    } else if (commit) {
        if (sqlite3_exec(kept_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            errorText = std::string("Error: commit failed: ") + sqlite3_errmsg(kept_) + "\n";
            ok = false;
        }
    }
    if (kept_ && !sqlite3_get_autocommit(kept_)) sqlite3_exec(kept_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The work's settings (a scratch file's) must not outlive it, and the caller
    // may sync or rename the file next.
    CloseDatabase();
    return ok;
}

bool SqlErrorIsBusy(const std::string& errorText) {
    return errorText.find("database is locked") != std::string::npos ||
           errorText.find("database table is locked") != std::string::npos;
}

}  // namespace velmora
