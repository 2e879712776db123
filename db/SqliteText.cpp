/*
 * Builds a shell-style excerpt of a failing SQL text, of at most 78 bytes, with a marker under the
 * byte that SQLite reports as the error offset.
 */
#include "db/SqliteText.h"

#include <cstring>

#include "db/SqlScriptReader.h"

namespace velmora {

std::string SqlErrorContext(const char* sql, sqlite3* db) {
    int offset = -1;
    if (db == nullptr || sql == nullptr || (offset = sqlite3_error_offset(db)) < 0) return "";
    // Moves the start forward until the error lies within 50 bytes of it, skipping UTF-8
    // continuation bytes so that the excerpt begins on a whole character.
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
        if (IsSqlSpace(c)) c = ' ';
    }
    // The marker is placed so its caret sits at the offset: "error here ---" is 14 characters. For
    // example, offset 60 becomes 50, which gives 36 spaces and then the marker.
    if (offset < 25) return "\n  " + code + "\n  " + std::string(offset, ' ') + "^--- error here";
    return "\n  " + code + "\n  " + std::string(offset - 14, ' ') + "error here ---^";
}

}  // namespace velmora
