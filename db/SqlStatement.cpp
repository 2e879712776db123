/*
 * Gathers a statement's values in a reusable vector and writes them into its SQL text; Clear only
 * resets count_, so slots and their text memory serve the next row.
 */
#include "db/SqlStatement.h"

#include <charconv>

#include "db/SqlOutput.h"

namespace velmora {

TSqlStatement::TValue& TSqlStatement::NextValue() {
    // A new slot is added only when every existing one is in use.
    if (count_ == values_.size()) values_.emplace_back();
    return values_[count_++];
}

TSqlStatement& TSqlStatement::Integer(int64_t value) {
    TValue& v = NextValue();
    v.IsText = false;
    v.Integer = value;
    return *this;
}

TSqlStatement& TSqlStatement::Text(const std::string& text) {
    TValue& v = NextValue();
    v.IsText = true;
    v.Text.assign(text);
    return *this;
}

std::string& TSqlStatement::NewText() {
    TValue& v = NextValue();
    v.IsText = true;
    v.Text.clear();
    return v.Text;
}

std::string TSqlStatement::SqlText() const {
    std::string text;
    text.reserve(sql_->size() + count_ * 12 + 2);
    size_t k = 0;
    for (char c : *sql_) {
        // A "?" past the last value stays as is: "(?, ?);" with one value 5 gives "(5, ?);".
        if (c != '?' || k >= count_) {
            text += c;
            continue;
        }
        const TValue& v = values_[k++];
        if (v.IsText) {
            text += '\'';
            text += QuoteSql(v.Text);
            text += '\'';
        } else {
            char digits[24];
            // Any int64_t, sign included, takes at most 20 characters, so 24 always suffice.
            const auto end = std::to_chars(digits, digits + sizeof digits, v.Integer).ptr;
            text.append(digits, end);
        }
    }
    return text + SqlLineEnd;
}

}  // namespace velmora
