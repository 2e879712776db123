// The song list: deleting songs from the player and sorting the rows.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// The hidden name a song file has while its deletion runs: no listing of
// "*.mp3" or "*.wma" takes it for a song.
constexpr const char* kDeletingPrefix = ".velmora-deleting-";
constexpr const char* kDeletingSuffix = ".part";

// A name the song list holds for a file directly in the audio directory.
bool IsBareFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

TWorkOutcome TCatalogue::DeleteSongs(const std::vector<size_t>& selectedRows) {
    // Taken now: events during the work may change the song list.
    std::vector<TSongToDelete> songs;
    std::vector<size_t> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t row : rows) {
        if (row >= SongList.RowCount()) continue;
        TSongToDelete song;
        song.Name = SongList.SubItem(row, SubFileName);
        if (!IsBareFileName(song.Name)) continue;
        song.Row = SongList.Row(row);
        songs.push_back(std::move(song));
    }
    TWorkOutcome outcome = RunWorkAndUpdateViews(TWorkKind::Deletion, [&](TWorkOutcome& o) {
        SetAsideAndDeleteRows(songs, o);
        if (!WorkMustStop(o)) CatalogueFolderChanges(o);
    });
    SettleSongDeletion(songs, outcome);
    return outcome;
}

void TCatalogue::SetAsideAndDeleteRows(std::vector<TSongToDelete>& songs, TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    // Without an audio directory there is no folder the files could be deleted
    // from; nothing outside it is ever touched.
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) return;
    SettleLeftoverDeletions(audioDir);
    std::vector<std::string> names;
    for (TSongToDelete& song : songs) {
        song.Path = audioDir + "/" + song.Name;
        song.AsidePath = audioDir + "/" + kDeletingPrefix + song.Name + kDeletingSuffix;
        // A rename needs no free space, and on a read-only player it fails before
        // anything changed.
        if (platform::RenameNoReplace(song.Path, song.AsidePath)) {
            song.SetAside = true;
        } else if (platform::PathExists(song.Path)) {
            outcome.Skip(song.Path, "cannot delete: " + platform::ErrorText(errno));
            song.Kept = true;
            continue;
        }
        // A file gone already leaves only its rows to delete. A name MyDb cannot
        // hold exactly never had a row, and its "?" could match another's.
        if (StoresExactly(song.Name)) names.push_back(song.Name);
    }
    std::string output;
    if (!names.empty()) RunSql(DeleteSongRowsSql(names), output);
}

void TCatalogue::SettleSongDeletion(std::vector<TSongToDelete>& songs, TWorkOutcome& outcome) {
    std::vector<std::string> names;
    for (const TSongToDelete& song : songs)
        if (song.SetAside) names.push_back(song.Name);
    // A work whose runs all succeeded, the row deletion included, and whose
    // commit held has deleted the rows. Otherwise MyDb is asked what it holds
    // now, after the commit or whatever stopped it.
    const bool committed = lastWorkCommitted_;
    std::vector<int64_t> rowsLeft(names.size(), committed ? 0 : -1);
    for (size_t first = 0; !committed && first < names.size(); first += 500) {
        const size_t count = std::min<size_t>(500, names.size() - first);
        const std::vector<std::string> part(names.begin() + static_cast<std::ptrdiff_t>(first),
                                            names.begin() + static_cast<std::ptrdiff_t>(first + count));
        std::string output;
        if (!platform::FileExists(Runner.CurrentDatabasePath()) ||
            !RunSql(CountSongRowsByNameSql(part), output))
            break;
        for (const std::string& line : SplitSqlLines(output)) {
            const size_t bar = line.find('|');
            int32_t k = 0, n = 0;
            if (bar == std::string::npos || !TryParseSqlInteger(line.substr(0, bar), k) ||
                !TryParseSqlInteger(line.substr(bar + 1), n) || k < 0 || static_cast<size_t>(k) >= count)
                continue;
            rowsLeft[first + static_cast<size_t>(k)] = n;
        }
    }
    const std::string cause =
        outcome.Done() ? std::string("its row in MyDb could not be deleted") : outcome.Cause;
    size_t k = 0;
    bool removedAny = false;
    for (TSongToDelete& song : songs) {
        if (!song.SetAside) continue;
        const int64_t left = rowsLeft[k++];
        if (left == 0) {
            // The rows are gone for good: so goes the file.
            if (!platform::RemoveFile(song.AsidePath) && platform::PathExists(song.AsidePath))
                outcome.Skip(song.AsidePath, "its rows are deleted but the file cannot be removed: " +
                                                 platform::ErrorText(errno));
            if (std::optional<size_t> shown = SongList.RowOfFileName(song.Name)) SongList.Remove(*shown);
            removedAny = true;
            continue;
        }
        // Its rows stay (or nobody can tell): the file comes back beside them.
        if (!platform::RenameNoReplace(song.AsidePath, song.Path)) {
            outcome.Skip(song.Path, "not deleted (" + cause + ") and set aside as " + song.AsidePath + ": " +
                                        platform::ErrorText(errno));
            continue;
        }
        song.SetAside = false;
        outcome.Skip(song.Path, "not deleted: " + cause);
        if (!SongList.ContainsFileName(song.Name)) SongList.Append(song.Row);
    }
    if (removedAny) ShowDiskUsage();
}

void TCatalogue::SettleLeftoverDeletions(const std::string& audioDir) {
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(audioDir, std::string(kDeletingPrefix) + "*", entries);
    const std::string prefix = kDeletingPrefix, suffix = kDeletingSuffix;
    for (const platform::DirEntry& entry : entries) {
        const std::string& aside = entry.Name;
        if (entry.Kind != platform::EntryKind::File || aside.size() <= prefix.size() + suffix.size() ||
            aside.compare(0, prefix.size(), prefix) != 0 ||
            aside.compare(aside.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string name = aside.substr(prefix.size(), aside.size() - prefix.size() - suffix.size());
        const std::string asidePath = audioDir + "/" + aside;
        const std::string path = audioDir + "/" + name;
        std::string output;
        // What MyDb cannot tell is left for a later deletion.
        if (!RunSql(CountSongRowsSql(name), output)) continue;
        const int32_t rows = SqlSingleNumber(output, -1);
        if (rows < 0) continue;
        if (rows > 0) {
            if (platform::RenameNoReplace(asidePath, path) || !platform::PathExists(path)) continue;
            // A new file of that name came meanwhile: it takes the place of the old one.
        }
        // Its deletion went through.
        platform::RemoveFile(asidePath);
    }
}

bool TCatalogue::ForEachStoredSong(const std::function<void(const TSongListRow&)>& onRow) {
    TSqlBatch batch(Runner);
    TSongInfoRec rec;
    // One row at a time, as the engine steps through the query: a list of
    // 50,000 songs never sits in memory whole.
    return Runner.RunSqlRows(SelectSongListSql(), [&](const std::string& line) {
        const std::optional<TSqlRow> row = ReadFirstSqlRow(line, 11);
        if (!row) return;
        // A number that is none (a text, a NULL, out of range) shows as 0.
        rec.iTrackNr = row->Int32(0).value_or(0);
        rec.iTrackLength = row->Int32(1).value_or(0);
        rec.iYear = row->Int32(2).value_or(0);
        rec.iBitRate = row->Int32(3).value_or(0);
        rec.iSampleRate = row->Int32(4).value_or(0);
        rec.iFileSize = row->Integer(5, INT64_MIN, INT64_MAX).value_or(0);
        rec.cFileName = row->HexText(6).value_or("");
        rec.cSongTitle = row->HexText(7).value_or("");
        rec.cArtistName = row->HexText(8).value_or("");
        rec.cAlbumTitle = row->HexText(9).value_or("");
        rec.cGenreName = row->HexText(10).value_or("");
        onRow(SongListRowOf(rec));
    });
}

bool TCatalogue::LoadSongListFromDatabase() {
    // Held as the list holds rows while the query runs: the list shown stays
    // until every row is read.
    std::vector<TSongRow> rows;
    if (!ForEachStoredSong([&](const TSongListRow& row) { rows.emplace_back(row); })) return false;
    SongList.Clear();
    SongList.Reserve(rows.size());
    for (TSongRow& row : rows) {
        Services.ProcessPendingEvents();
        SongList.Append(std::move(row));
    }
    return true;
}

TWorkOutcome TCatalogue::SongListKeyReleased(TEditKey key, const std::vector<size_t>& selectedRows) {
    if (key != TEditKey::Backspace && key != TEditKey::Delete) return TWorkOutcome(TWorkKind::Deletion);
    return DeleteSongs(selectedRows);
}

void TCatalogue::ChooseSortColumn(int column) {
    if (std::abs(SortColumn) == column + 1)
        SortColumn = -SortColumn;
    else
        SortColumn = column + 1;
}

void TCatalogue::SortByColumn(int column) {
    ChooseSortColumn(column);
    SortSongList();
}

void TCatalogue::SortSongList() {
    SongList.Sort([this](const TSongRow& a, const TSongRow& b) { return CompareSongRows(a, b) < 0; });
}

int TCatalogue::CompareSongRows(const TSongRow& a, const TSongRow& b) {
    if (SortColumn == 0) SortColumn = 2;
    const int k = std::abs(SortColumn) - 2;
    // Column 0 shows the caption, which is always empty, and so does a column
    // past the last sub-item.
    if (k < 0 || k >= SongSubItemCount) return 0;
    int result;
    const std::optional<int32_t> numberA = a.Int32(k);
    const std::optional<int32_t> numberB = b.Int32(k);
    if (numberA && numberB) {
        result = *numberA < *numberB ? -1 : *numberA > *numberB ? 1 : 0;
    } else {
        char bufferA[24], bufferB[24];
        result = CompareTextLocale(a.TextView(k, bufferA), b.TextView(k, bufferB));
    }
    return SortColumn < 0 ? -result : result;
}

TSortMark TCatalogue::SortMarkOf(int column) const {
    if (SortColumn == 0 || column != std::abs(SortColumn) - 1) return TSortMark::None;
    return SortColumn > 0 ? TSortMark::Ascending : TSortMark::Descending;
}

}  // namespace velmora
