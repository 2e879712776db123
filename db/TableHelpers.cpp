#include "db/TableHelpers.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "text/Text.h"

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

// The key under which SameNameIgnoringCase finds a name: equal keys are equal
// names. Valid UTF-8 compares case-folded; other bytes ignoring ASCII case only
// (such a name never equals a valid one, whose bytes differ).
std::string NameKey(const std::string& name) {
    const std::string trimmed = TrimSqlText(name);
    if (IsValidUtf8(trimmed)) return "U" + FoldCase(trimmed);
    return "B" + AsciiLower(trimmed);
}

// A name an older build of this program stored as UTF-8, where MyDb should hold
// Windows-1252: its bytes, read as Windows-1252 by the runner, are valid UTF-8
// beyond ASCII. nullopt for every other name (a real Windows-1252 text is
// practically never such a byte sequence).
std::optional<std::string> Utf8ReadingOf(const std::string& storedName) {
    std::string bytes = Utf8ToWindows1252(storedName);
    if (bytes == storedName || !IsValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

// The key under which a name an older build stored as UTF-8 is found by the name
// it was stored for; never equal to a NameKey.
std::string OlderNameKey(const std::string& utf8Name) {
    return "O" + NameKey(utf8Name);
}

int32_t ParseStoredId(const std::string& idText) {
    int32_t id = 0;
    if (!TryParseSqlInteger(TrimSqlText(idText), id)) {
        throw std::runtime_error("'" + idText + "' is not a valid integer value");
    }
    return id;
}

// The id after the largest, 1 when there is none to go by or no room above it.
int32_t NextId(std::optional<int32_t> largest) {
    if (!largest) return 1;
    // A table already at the top of the 32-bit range has no next id; id 1 then
    // fails to insert, as after a failed max() query.
    return *largest < std::numeric_limits<int32_t>::max() ? *largest + 1 : 1;
}

// The name column of the player's name tables; "" for any other table.
std::string NameColumnOf(const std::string& table) {
    if (table == "artistTable") return "cArtistName";
    if (table == "albumTable") return "cAlbumTitle";
    if (table == "genreTable") return "cGenreName";
    return "";
}

// Every row of a name table: the id, "|", the name. The player's tables give the
// name as hex(): a name holding a line end or "|" comes back whole, and can never
// pass for a row of its own.
std::string SelectNameRowsSql(const std::string& table, const std::string& idColumn) {
    const std::string nameColumn = NameColumnOf(table);
    if (nameColumn.empty()) return SqlLines({"Select * from " + table + ";"});
    return SqlLines({"select " + idColumn + ", " + HexColumn(nameColumn) + " from " + table + ";"});
}

// The rows of a name table as the id text and the name; a row whose name cannot
// be read is left out.
std::vector<std::pair<std::string, std::string>> ReadNameRows(const std::string& output,
                                                              const std::string& table) {
    const bool hex = !NameColumnOf(table).empty();
    std::vector<std::pair<std::string, std::string>> rows;
    for (const TSqlRow& row : ReadSqlRows(output, 2)) {
        std::optional<std::string> name = hex ? row.HexText(1) : std::optional<std::string>(row.Text(1));
        if (name) rows.emplace_back(row.Text(0), std::move(*name));
    }
    return rows;
}

// The row of a new name: a statement prepared once per table within a piece of
// work, its SQL text elsewhere.
const std::string& InsertNameStatementSql(const std::string& table) {
    static const std::string artist = "INSERT INTO artistTable VALUES(?,?);";
    static const std::string album = "INSERT INTO albumTable VALUES(?,?);";
    static const std::string genre = "INSERT INTO genreTable VALUES(?,?);";
    static thread_local std::string other;
    if (table == "artistTable") return artist;
    if (table == "albumTable") return album;
    if (table == "genreTable") return genre;
    other = "INSERT INTO " + table + " VALUES(?,?);";
    return other;
}

TSqlStatement InsertNameStatement(const std::string& table, int32_t id, const std::string& name) {
    TSqlStatement statement(InsertNameStatementSql(table));
    statement.Integer(id).Text(name);
    return statement;
}

// The largest id of the table; nullopt when it cannot be read.
std::optional<int32_t> ReadLargestId(TSqlRunner& runner, const std::string& idColumn,
                                     const std::string& table) {
    std::string output;
    if (!runner.RunSql(LargestIdSql(table, idColumn), output)) return std::nullopt;
    return SqlSingleNumber(output, 0);
}

// The name table loaded into the batch's id cache; nullptr when it could not be read.
TBatchIdCache::TNameTable* LoadNameTable(TSqlRunner& runner, TBatchIdCache& cache,
                                         const std::string& idColumn, const std::string& table) {
    auto found = cache.NameTables.find(table);
    if (found != cache.NameTables.end()) return &found->second;
    std::string output;
    if (!runner.RunSql(SelectNameRowsSql(table, idColumn), output)) return nullptr;
    TBatchIdCache::TNameTable loaded;
    for (auto& [id, name] : ReadNameRows(output, table)) {
        loaded.FirstRowByKey.emplace(NameKey(name), loaded.Rows.size());
        if (std::optional<std::string> older = Utf8ReadingOf(name))
            loaded.FirstRowByKey.emplace(OlderNameKey(*older), loaded.Rows.size());
        loaded.Rows.emplace_back(std::move(id), std::move(name));
    }
    loaded.LargestId = ReadLargestId(runner, idColumn, table);
    return &cache.NameTables.emplace(table, std::move(loaded)).first->second;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    const std::string left = TrimSqlText(a);
    const std::string right = TrimSqlText(b);
    if (left == right) return true;
    if (IsValidUtf8(left) && IsValidUtf8(right)) return FoldCase(left) == FoldCase(right);
    // Bytes that are not UTF-8 compare as they stand, ignoring ASCII case only.
    return AsciiLower(left) == AsciiLower(right);
}

int32_t LookupOrAddName(TSqlRunner& runner, const std::string& name, const std::string& idColumn,
                        const std::string& table, std::string* storedName) {
    if (!IsPlainIdentifier(idColumn) || !IsPlainIdentifier(table)) {
        throw std::invalid_argument("LookupOrAddName: not a column or table name: " + idColumn + ", " +
                                    table);
    }
    runner.Services().ProcessPendingEvents();
    // MyDb keeps the name as Windows-1252: it is compared, stored and answered in
    // that form ("?" for what Windows-1252 lacks), so a name it cannot hold exactly
    // finds the row it got the first time instead of adding one on every call.
    // A row an older build stored as UTF-8 is found by the name itself.
    const std::string asked = TrimSqlText(name);
    const std::string stored = StoredTextOf(asked);

    // Within a batch the table is read once and kept in memory, in step with what
    // the batch adds: the same answers without three runs per name.
    if (TBatchIdCache* cache = runner.IdCache()) {
        if (TBatchIdCache::TNameTable* names = LoadNameTable(runner, *cache, idColumn, table)) {
            std::optional<size_t> first;
            for (const std::string& key : {NameKey(stored), OlderNameKey(asked)}) {
                auto row = names->FirstRowByKey.find(key);
                if (row != names->FirstRowByKey.end() && (!first || row->second < *first))
                    first = row->second;
            }
            if (first) {
                const int32_t id = ParseStoredId(names->Rows[*first].first);
                if (storedName) *storedName = names->Rows[*first].second;
                return id;
            }
            const int32_t newId = NextId(names->LargestId);
            if (storedName) *storedName = stored;
            if (runner.RunSqlKeepingIdCache(InsertNameStatement(table, newId, stored))) {
                names->Rows.emplace_back(std::to_string(newId), stored);
                names->FirstRowByKey.emplace(NameKey(stored), names->Rows.size() - 1);
                if (!names->LargestId || *names->LargestId < newId) names->LargestId = newId;
            }
            return newId;
        }
    }

    std::string output;
    if (runner.RunSql(SelectNameRowsSql(table, idColumn), output)) {
        for (const auto& [idText, rowName] : ReadNameRows(output, table)) {
            const std::optional<std::string> older = Utf8ReadingOf(rowName);
            if (!SameNameIgnoringCase(rowName, stored) && !(older && SameNameIgnoringCase(*older, asked)))
                continue;
            const int32_t id = ParseStoredId(idText);
            if (storedName) *storedName = rowName;
            return id;
        }
    }

    const int32_t newId = NextId(ReadLargestId(runner, idColumn, table));
    if (storedName) *storedName = stored;
    runner.RunSql(InsertNameStatement(table, newId, stored));
    return newId;
}

int32_t FindSongId(TSqlRunner& runner, const std::string& path) {
    std::string output;
    const std::string sql =
        SqlLines({"Select iSongId from songTable where cFileName = '" + QuoteSql(FileNamePart(path)) + "';"});
    if (!runner.RunSql(sql, output)) return -1;
    // One row with an id the program can use; several rows, or an id out of
    // range, is no single song.
    const std::vector<TSqlRow> rows = ReadSqlRows(output, 1);
    if (rows.size() != 1) return 0;
    return rows.front().Id(0).value_or(0);
}

}  // namespace velmora
