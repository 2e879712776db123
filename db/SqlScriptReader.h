// Reads an SQL script the way the sqlite3 command-line shell reads its standard
// input: lines are gathered until one ends a complete statement, a line that is
// only "/" or "go" ends the statement gathered so far, and a line starting with
// "." (a dot-command) or "#" outside a statement stands on its own. The embedded
// engine runs what this reader hands it, so both engines split a script alike.
#pragma once

#include <string>

namespace velmora {

// The blanks of the shell's scanner: space, tab, line feed, vertical tab, form
// feed and carriage return.
bool IsSqlSpace(char c);

// True when sql ends with a complete statement (SQLite's own test).
bool SqlIsComplete(const std::string& sql);

// One piece of a script, in the order the shell meets them.
struct TSqlScriptItem {
    enum class TKind {
        Echo,        // blanks, comments, a "#" line: only echoed
        DotCommand,  // a line starting with "."
        Statements,  // a group of complete statements, to run one by one
        Incomplete,  // the script ended inside this statement; it is not run
    };
    TKind Kind = TKind::Echo;
    std::string Text;
    int StartLine = 0;  // the line, counted from 1, on which Text starts
};

class TSqlScriptReader {
  public:
    // The script must outlive the reader.
    explicit TSqlScriptReader(const std::string& script) : script_(script) {}

    // The next item of the script; false at its end.
    bool Next(TSqlScriptItem& item);

  private:
    // The next line as the shell reads it: up to the next LF, without it and one
    // CR before it; a last line without LF keeps everything.
    bool NextLine(std::string& line);

    const std::string& script_;
    size_t position_ = 0;
    int lineNumber_ = 0;
};

}  // namespace velmora
