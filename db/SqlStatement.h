// One statement with its values apart from its text: the embedded engine binds
// them to a statement it prepared once for the whole piece of work, and every
// other way (the shell engine, a run outside a piece of work) gets the SQL text
// with the values written in, exactly as the program has always written them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class TSqlStatement {
  public:
    // sql: one statement whose values are "?" (no other "?" in it), ending in ";".
    // Kept by reference: it must outlive the statement (a constant).
    explicit TSqlStatement(const std::string& sql) : sql_(&sql) {}

    // Starts over with no values, keeping the memory of the texts before.
    void Clear() { count_ = 0; }
    // Starts over for another statement text.
    void Reset(const std::string& sql) {
        sql_ = &sql;
        count_ = 0;
    }
    TSqlStatement& Integer(int64_t value);
    // A text in UTF-8, as RunSql takes it.
    TSqlStatement& Text(const std::string& text);
    // A text to fill in place (empty); the caller assigns it.
    std::string& NewText();

    const std::string& Sql() const { return *sql_; }
    size_t Count() const { return count_; }
    bool IsText(size_t k) const { return values_[k].IsText; }
    int64_t IntegerAt(size_t k) const { return values_[k].Integer; }
    const std::string& TextAt(size_t k) const { return values_[k].Text; }

    // The statement with its values written in (numbers in decimal, texts between
    // single quotes), followed by SqlLineEnd: what RunSql is given for it.
    std::string SqlText() const;

  private:
    struct TValue {
        bool IsText = false;
        int64_t Integer = 0;
        std::string Text;
    };
    TValue& NextValue();

    const std::string* sql_;
    std::vector<TValue> values_;
    size_t count_ = 0;
};

}  // namespace velmora
