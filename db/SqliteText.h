// Small pieces of talking to SQLite shared by the embedded engine and the
// ".dump" writer.
#pragma once

#include <sqlite3.h>

#include <string>

namespace velmora {

// A column of the current row as text; null for NULL.
inline const char* ColumnText(sqlite3_stmt* stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

// The part of sql around where it failed on db, with a marker under it, as the
// shell shows it; "" when SQLite does not tell where.
std::string SqlErrorContext(const char* sql, sqlite3* db);

}  // namespace velmora
