#include "db/SqlScriptReader.h"

#include <sqlite3.h>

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

// Scans line from i outside quotes and block comments. True when a quote or a
// block comment opens (wait set to what ends it, i past its start); false when
// the line ends or the rest of it is a "--" comment.
bool ScanOutsideQuotes(const std::string& line, size_t& i, TScanState& state, unsigned& wait) {
    const size_t n = line.size();
    while (i < n) {
        char c = line[i++];
        if (IsSqlSpace(c)) continue;
        switch (c) {
            case '-':
                if (i < n && line[i] == '-') return false;  // the rest is a comment
                break;
            case ';':
                state |= ScanEndingSemi;
                continue;
            case '/':
                if (i < n && line[i] == '*') {
                    ++i;
                    wait = '*';
                    state = ScanSetWait(state, wait);
                    return true;
                }
                break;
            case '[':
                wait = ']';
                state = ScanHasDark | wait;
                return true;
            case '`':
            case '\'':
            case '"':
                wait = static_cast<unsigned char>(c);
                state = ScanHasDark | wait;
                return true;
            default:
                break;
        }
        state = (state & ~ScanEndingSemi) | ScanHasDark;
    }
    return false;
}

// Scans line from i inside the quote or block comment that wait ends. True
// when it closes (i past its end); false when the line ends first.
bool ScanToClose(const std::string& line, size_t& i, unsigned wait) {
    const size_t n = line.size();
    while (i < n) {
        char c = line[i++];
        if (static_cast<unsigned char>(c) != wait) continue;
        if (wait == '*') {
            if (i < n && line[i] == '/') {
                ++i;
                return true;
            }
        } else if (wait != ']' && i < n && line[i] == c) {
            ++i;  // a doubled quote stays inside
        } else {
            return true;
        }
    }
    return false;
}

TScanState ScanLine(const std::string& line, TScanState state) {
    size_t i = 0;
    unsigned wait = state & ScanCharMask;
    while (true) {
        if (wait == 0) {
            if (!ScanOutsideQuotes(line, i, state, wait)) return state;
        } else {
            if (!ScanToClose(line, i, wait)) return state;
            wait = 0;
            state = ScanSetWait(state, 0);
        }
    }
}

// A line holding only "/" or "go" (any case) ends the statement gathered so far.
bool LineIsCommandTerminator(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && IsSqlSpace(line[i])) ++i;
    if (i < line.size() && line[i] == '/') {
        i += 1;
    } else if (i + 1 < line.size() && (line[i] | 0x20) == 'g' && (line[i + 1] | 0x20) == 'o') {
        i += 2;
    } else {
        return false;
    }
    return ScanLine(line.substr(i), ScanStart) == ScanStart;
}

bool LineIsComplete(const std::string& sql) {
    return sql.empty() || SqlIsComplete(sql + ";");
}

}  // namespace

bool IsSqlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool SqlIsComplete(const std::string& sql) {
    return sqlite3_complete(sql.c_str()) != 0;
}

bool TSqlScriptReader::NextLine(std::string& line) {
    if (position_ >= script_.size()) return false;
    ++lineNumber_;
    const size_t lf = script_.find('\n', position_);
    if (lf == std::string::npos) {
        line = script_.substr(position_);
        position_ = script_.size();
        return true;
    }
    size_t end = lf;
    if (end > position_ && script_[end - 1] == '\r') --end;
    line = script_.substr(position_, end - position_);
    position_ = lf + 1;
    return true;
}

bool TSqlScriptReader::Next(TSqlScriptItem& item) {
    using TKind = TSqlScriptItem::TKind;
    std::string sql;
    int startLine = 0;
    TScanState state = ScanStart;
    std::string line;
    while (NextLine(line)) {
        if (ScanInPlain(state) && LineIsCommandTerminator(line) && LineIsComplete(sql)) line = ";";
        state = ScanLine(line, state);
        if (sql.empty() && ScanPlainWhite(state)) {
            item = {TKind::Echo, line, lineNumber_};
            return true;
        }
        if (sql.empty() && !line.empty() && (line[0] == '.' || line[0] == '#')) {
            item = {line[0] == '.' ? TKind::DotCommand : TKind::Echo, line, lineNumber_};
            return true;
        }
        if (sql.empty()) {
            size_t i = 0;
            while (i < line.size() && IsSqlSpace(line[i])) ++i;
            sql = line.substr(i);
            startLine = lineNumber_;
        } else {
            sql += '\n';
            sql += line;
        }
        if (!sql.empty() && ScanSemiTerminated(state) && SqlIsComplete(sql)) {
            item = {TKind::Statements, sql, startLine};
            return true;
        }
        if (!sql.empty() && ScanPlainWhite(state)) {
            // Only blanks and comments were gathered.
            item = {TKind::Echo, sql, startLine};
            return true;
        }
    }
    if (sql.empty()) return false;
    item = {TKind::Incomplete, sql, startLine};
    return true;
}

}  // namespace velmora
