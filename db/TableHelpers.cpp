#include "db/TableHelpers.h"

#include <unicode/unistr.h>

#include <limits>
#include <stdexcept>

#include "db/SqlOutput.h"

namespace velmora {
namespace {

bool IsPlainIdentifier(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// The text case-folded, or false when it is not valid UTF-8.
bool FoldCase(const std::string& text, std::string& folded) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string roundTrip;
    unicode.toUTF8String(roundTrip);
    if (roundTrip != text) return false;
    unicode.foldCase();
    folded.clear();
    unicode.toUTF8String(folded);
    return true;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    size_t cut = path.find_last_of("\\/:");
#else
    size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    const std::string left = TrimSqlText(a);
    const std::string right = TrimSqlText(b);
    if (left == right) return true;
    std::string foldedLeft;
    std::string foldedRight;
    if (FoldCase(left, foldedLeft) && FoldCase(right, foldedRight)) return foldedLeft == foldedRight;
    // Bytes that are not UTF-8 compare as they stand, ignoring ASCII case only.
    return AsciiLower(left) == AsciiLower(right);
}

int32_t LookupOrAddName(TSqlRunner& runner, const std::string& name, const std::string& idColumn,
                        const std::string& table) {
    if (!IsPlainIdentifier(idColumn) || !IsPlainIdentifier(table)) {
        throw std::invalid_argument("LookupOrAddName: not a column or table name: " + idColumn + ", " +
                                    table);
    }
    runner.Services().ProcessPendingEvents();

    std::string output;
    if (runner.RunSql("Select * from " + table + ";" + SqlLineEnd, output)) {
        for (const std::string& row : SplitSqlLines(output)) {
            // A row is the id, up to the first "|", and the name, everything after
            // it: a name may itself hold "|".
            size_t bar = row.find('|');
            if (bar == std::string::npos) continue;
            if (!SameNameIgnoringCase(row.substr(bar + 1), name)) continue;
            const std::string idText = row.substr(0, bar);
            int32_t id = 0;
            if (!TryParseSqlInteger(TrimSqlText(idText), id)) {
                throw std::runtime_error("'" + idText + "' is not a valid integer value");
            }
            return id;
        }
    }

    int32_t newId = 1;
    if (runner.RunSql("select max(" + idColumn + ") from " + table + ";" + SqlLineEnd, output)) {
        const int32_t largest = SqlSingleNumber(output, 0);
        // A table already at the top of the 32-bit range has no next id; id 1 then
        // fails to insert, as after a failed max() query.
        newId = largest < std::numeric_limits<int32_t>::max() ? largest + 1 : 1;
    }
    runner.RunSql("INSERT INTO " + table + " VALUES(" + std::to_string(newId) + ",'" +
                      QuoteSql(TrimSqlText(name)) + "');" + SqlLineEnd,
                  output);
    return newId;
}

int32_t FindSongId(TSqlRunner& runner, const std::string& path) {
    std::string output;
    const std::string sql = "Select iSongId from songTable where cFileName = '" +
                            QuoteSql(FileNamePart(path)) + "';" + SqlLineEnd;
    if (!runner.RunSql(sql, output)) return -1;
    return SqlSingleNumber(output, 0);
}

}  // namespace velmora
