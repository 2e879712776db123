// The ".dump" command of the embedded engine: the whole database as the SQL text
// the sqlite3 shell writes for it, so that a dump reads the same from both
// engines and loads into either.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace velmora {

class TSqlDumpWriter {
  public:
    // Appends to out; db must stay open while the writer works.
    TSqlDumpWriter(sqlite3* db, std::string& out) : db_(db), out_(out) {}

    // Every table's definition followed by its rows, then the indexes, triggers
    // and views, in one transaction. A damaged database dumps what can be read,
    // with the shell's error comments, and ends in "ROLLBACK; -- due to errors".
    void Write();

  private:
    int DumpSchemaQuery(const std::string& query);
    static int DumpCallback(void* self, int columnCount, char** values, char** names);
    void DumpTable(const char* table, const char* type, const char* sql);
    // The statement that makes the table again; false when its rows are not
    // dumped (the engine's own tables, a virtual table).
    bool WriteDefinition(const std::string& table, const char* sql);
    void DumpTableRows(const std::string& table);
    // Runs select and writes each row as an INSERT into table; SQLITE_OK or the code it failed with.
    int DumpRows(const std::string& select, const std::string& table);
    void WriteInsert(sqlite3_stmt* stmt, int columnCount, const std::string& table);
    bool TableColumnList(const char* table, std::vector<std::string>& columns);
    void DumpIndexesTriggersViews(const char* query);
    void ToggleSelectOrder();

    sqlite3* db_;
    std::string& out_;
    int errors_ = 0;
    bool writableSchema_ = false;
};

}  // namespace velmora
