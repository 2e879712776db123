// The song list: deleting songs from the player and sorting the rows.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/Text.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// A name the song list holds for a file directly in the audio directory.
bool IsBareFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

TWorkOutcome TCatalogue::DeleteSongs(const std::vector<size_t>& selectedRows) {
    return RunRefreshingWork(TWorkKind::Deletion, [&](TWorkOutcome& o) {
        DeleteSelectedSongs(selectedRows, o);
        Refresh(o);
    });
}

void TCatalogue::DeleteSelectedSongs(const std::vector<size_t>& selectedRows, TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    std::vector<size_t> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Without an audio directory there is no folder the files could be deleted
    // from; nothing outside it is ever touched.
    const std::string audioDir = Services.FindAudioDirectory();
    if (!audioDir.empty()) {
        for (size_t i = rows.size(); i-- > 0;) {
            if (rows[i] >= SongList.RowCount()) continue;
            const std::string name = SongList.SubItem(rows[i], SubFileName);
            const std::string path = audioDir + "/" + name;
            // A file that could not be deleted is named; the refresh lists it again.
            if (IsBareFileName(name) && !platform::RemoveFile(path) && platform::PathExists(path))
                outcome.Skip(path, "cannot delete: " + platform::ErrorText(errno));
            SongList.Remove(rows[i]);
        }
    }
}

bool TCatalogue::LoadSongListFromDatabase() {
    TSqlBatch batch(Runner);
    std::string output;
    if (!RunSql(SelectSongListSql(), output)) return false;
    SongList.Clear();
    for (const TSqlRow& row : ReadSqlRows(output, 11)) {
        // A number that is none (a text, a NULL, out of range) shows as 0.
        std::vector<int64_t> numbers;
        for (size_t k = 0; k < 5; ++k) numbers.push_back(row.Int32(k).value_or(0));
        numbers.push_back(row.Integer(5, INT64_MIN, INT64_MAX).value_or(0));
        std::vector<std::string> parts;
        for (size_t k = 6; k < 11; ++k) parts.push_back(row.HexText(k).value_or(""));
        TSongInfoRec rec;
        rec.iTrackNr = static_cast<int32_t>(numbers[0]);
        rec.iTrackLength = static_cast<int32_t>(numbers[1]);
        rec.iYear = static_cast<int32_t>(numbers[2]);
        rec.iBitRate = static_cast<int32_t>(numbers[3]);
        rec.iSampleRate = static_cast<int32_t>(numbers[4]);
        rec.iFileSize = numbers[5];
        rec.cFileName = parts[0];
        rec.cSongTitle = parts[1];
        rec.cArtistName = parts[2];
        rec.cAlbumTitle = parts[3];
        rec.cGenreName = parts[4];
        AddSongListItem(rec);
    }
    return true;
}

void TCatalogue::SongListKeyReleased(TEditKey key, const std::vector<size_t>& selectedRows) {
    if (key == TEditKey::Backspace || key == TEditKey::Delete) DeleteSongs(selectedRows);
}

void TCatalogue::SortByColumn(int column) {
    if (std::abs(SortColumn) == column + 1)
        SortColumn = -SortColumn;
    else
        SortColumn = column + 1;
    SortSongList();
}

void TCatalogue::SortSongList() {
    SongList.Sort([this](const TSongListRow& a, const TSongListRow& b) { return CompareSongRows(a, b) < 0; });
}

int TCatalogue::CompareSongRows(const TSongListRow& a, const TSongListRow& b) {
    if (SortColumn == 0) SortColumn = 2;
    const int k = std::abs(SortColumn) - 2;
    // Column 0 shows the caption, which is always empty.
    const std::string& textA =
        k < 0 ? a.Caption : (static_cast<size_t>(k) < a.SubItems.size() ? a.SubItems[k] : a.Caption);
    const std::string& textB =
        k < 0 ? b.Caption : (static_cast<size_t>(k) < b.SubItems.size() ? b.SubItems[k] : b.Caption);
    int result;
    const std::optional<int32_t> numberA = ParseInt32(textA);
    const std::optional<int32_t> numberB = ParseInt32(textB);
    if (numberA && numberB)
        result = *numberA < *numberB ? -1 : *numberA > *numberB ? 1 : 0;
    else
        result = CompareTextLocale(textA, textB);
    return SortColumn < 0 ? -result : result;
}

TSortMark TCatalogue::SortMarkOf(int column) const {
    if (SortColumn == 0 || column != std::abs(SortColumn) - 1) return TSortMark::None;
    return SortColumn > 0 ? TSortMark::Ascending : TSortMark::Descending;
}

}  // namespace velmora
