// The song list: deleting songs from the player and sorting the rows.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/Text.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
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
    // The name columns go last but one: names may hold "|"; the file name is
    // found the same way (it follows the counted numbers).
    if (!RunSql(SelectSongListSql(), output)) return false;
    SongList.Clear();
    for (const std::string& line : SplitSqlLines(output)) {
        // Eleven numbers (empty for NULL), then the five texts one after another.
        std::vector<int64_t> numbers;
        size_t pos = 0;
        bool ok = true;
        for (int k = 0; k < 11 && ok; ++k) {
            const size_t bar = line.find('|', pos);
            if (bar == std::string::npos) {
                ok = false;
                break;
            }
            const std::string cell = line.substr(pos, bar - pos);
            numbers.push_back(cell.empty() ? 0 : std::strtoll(cell.c_str(), nullptr, 10));
            pos = bar + 1;
        }
        if (!ok) continue;
        // length() counts characters of MyDb's own bytes (Windows-1252) the way
        // SQLite counts UTF-8: a byte of 0xC0 or more takes the bytes 0x80-0xBF
        // after it along. The texts are cut in those bytes, then read.
        const std::string texts = Utf8ToWindows1252(std::string_view(line).substr(pos));
        std::vector<std::string> parts;
        size_t at = 0;
        for (int k = 6; k < 11; ++k) {
            int64_t chars = numbers[k];
            size_t end = at;
            while (chars > 0 && end < texts.size()) {
                const bool lead = static_cast<unsigned char>(texts[end]) >= 0xC0;
                ++end;
                while (lead && end < texts.size() && (static_cast<unsigned char>(texts[end]) & 0xC0) == 0x80)
                    ++end;
                --chars;
            }
            parts.push_back(Windows1252ToUtf8(std::string_view(texts).substr(at, end - at)));
            at = end;
        }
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
