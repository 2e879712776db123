// One song file in the catalogue: its name made one the player shows, its
// tags and technical data read into a record, its songTable row written or
// brought up to date, and its song list row.
#include <cerrno>
#include <utility>

#include "audio/AudioInfo.h"
#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/PlayerNames.h"
#include "core/SongFile.h"
#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// The song list row of a record, as the list holds it.
TSongRow SongRowOf(const TSongInfoRec& rec) {
    return TSongRow::OfSong({.FileName = rec.cFileName,
                             .Title = rec.cSongTitle,
                             .Artist = rec.cArtistName,
                             .Album = rec.cAlbumTitle,
                             .Genre = rec.cGenreName,
                             .Track = rec.iTrackNr,
                             .Length = rec.iTrackLength,
                             .Year = rec.iYear,
                             .BitRate = rec.iBitRate / 1000,
                             .SampleRate = rec.iSampleRate,
                             .FileSize = rec.iFileSize / 1000});
}

}  // namespace

TSongListRow SongListRowOf(const TSongInfoRec& rec) {
    return SongRowOf(rec).Texts();
}

// --- One song file ---

bool TCatalogue::SanitizeSongFileName(std::string& path) {
    // Only the file name is the player's concern; an accent in a folder of the
    // player's own path must not make every song of it uncatalogued.
    const std::string name = FileNamePart(path);
    const std::string wanted = PlayerFileNameOf(path);
    if (wanted == name) return true;
    const std::string folder = path.substr(0, path.size() - name.size());
    // "Кино.mp3" next to a "Kino.mp3" of its own becomes "Kino (2).mp3":
    // nothing is replaced.
    for (int n = 1; n <= kMaxNameNumber; ++n) {
        const std::string candidate = n == 1 ? wanted : NumberedName(wanted, n);
        if (platform::RenameNoReplace(path, folder + candidate)) {
            path = folder + candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TCatalogue::TakeSongName(std::string& path, TWorkOutcome& outcome) {
    const std::string givenPath = path;
    if (!SanitizeSongFileName(path)) {
        outcome.Skip(givenPath, kCannotRenameText + platform::ErrorText(errno));
        return false;
    }
    if (path != givenPath) outcome.RenamedSongs.push_back({givenPath, FileNamePart(path)});
    // MyDb would hold "?" where the name has a character Windows-1252 lacks: the
    // player could never find the file by that row.
    if (!StoresExactly(FileNamePart(path))) {
        outcome.Skip(path, kNameOutsideCodePage);
        return false;
    }
    return true;
}

std::string TCatalogue::CatalogueSongFile(std::string songPath, const TCatalogueFileOptions& options) {
    TWorkOutcome unreported;
    TWorkOutcome& report = options.Outcome ? *options.Outcome : unreported;
    if (!TakeSongName(songPath, report)) return songPath;
    const std::string name = FileNamePart(songPath);
    const TSongRowState row = options.Stored ? RowFromStoredSongs(songPath, name, options, report)
                                             : RowFromQuery(songPath, name, options.ReadAgain, report);
    if (row.Handled || (row.HasRow && SongList.ContainsFileName(name))) return songPath;

    TBusyGuard busy(Services);
    TStatusGuard status(Services, std::string(kAddingFileStatus) + name);
    Services.ProcessPendingEvents();
    TSongInfoRec rec;
    if (!ReadSongOrSkip(songPath, rec, report)) return songPath;
    if (!row.HasRow) {
        std::string refused;
        if (InsertSongRow(rec, &refused)) {
            ++report.SongsWritten;
            NoteRowWritten(name);
        } else if (!refused.empty()) {
            report.Skip(songPath, kTagsCannotBeStored + refused);
            return songPath;
        }
    }
    // A file already shown keeps its one row: without a database row to find
    // (no MyDb yet, a failed lookup) every refresh would add another.
    if (!SongList.ContainsFileName(name)) AddSongListItem(rec);
    return songPath;
}

TCatalogue::TSongRowState TCatalogue::RowFromStoredSongs(const std::string& path, const std::string& name,
                                                         const TCatalogueFileOptions& options,
                                                         TWorkOutcome& report) {
    TStoredSong* song = options.Stored->Find(name);
    if (song && song->Id > 0) {
        // A file whose size is not the stored one was changed, or was still
        // being written when it was catalogued; one whose size or time is not
        // what was recorded when its row was written was changed (a tag
        // edited in place keeps the size), or has no record: read it again.
        TFileStamp stamp;
        platform::FileInfo info;
        if (options.Listed && options.Listed->Size >= 0)
            stamp = *options.Listed;
        else if (platform::GetFileInfo(path, info))
            stamp = {info.Size, info.ModifiedNs};
        const std::optional<TFileStamp> recorded = stamps_ ? stamps_->Find(name) : std::nullopt;
        if (options.ReadAgain || stamp.Size != song->FileSize || !recorded || *recorded != stamp) {
            ReReadSongFile(path, song->Id, report);
            return {song->Id, true, true};
        }
        if (SongList.ContainsFileName(name)) return {song->Id, true, true};
        if (song->Complete) {
            Services.ProcessPendingEvents();
            // Taken, not copied: a file name is listed once, and the next
            // call for it finds the name in the song list above.
            SongList.Append(std::move(song->Row));
            song->Complete = false;
            return {song->Id, true, true};
        }
    }
    return {song ? song->Id : 0, song != nullptr, false};
}

TCatalogue::TSongRowState TCatalogue::RowFromQuery(const std::string& path, const std::string& name,
                                                   bool readAgain, TWorkOutcome& report) {
    const int32_t id = FindSongId(Runner, name);
    // A name with several rows reads as no id; it is catalogued all the same, and
    // inserting yet another row would add one more on every refresh.
    const bool hasRow = id > 0 || (id == 0 && SongRowCount(name) > 0);
    if (id > 0 && readAgain) {
        ReReadSongFile(path, id, report);
        return {id, hasRow, true};
    }
    return {id, hasRow, false};
}

bool TCatalogue::ReadSongRecord(const std::string& path, TSongInfoRec& rec, bool existenceChecked,
                                std::optional<std::string>* openFailure) {
    Services.ProcessPendingEvents();
    if (!existenceChecked && !platform::FileExists(path)) return false;
    // One open of the file: the tags (ID3v2 and ID3v1 merged, or the WMA header)
    // and the technical data, texts as they are stored.
    const TSongFileRead read = ReadSongFile(path, rec);
    const bool wma = ExtensionUpper(path) == ".WMA";
    // An MP3 file that cannot be opened is passed over with the reason.
    if (!read.Opened && !wma) {
        if (openFailure) *openFailure = read.Error;
        return false;
    }
    ResolveNameIds(rec);
    // An unreadable WMA file still gets its names looked up, then is passed over.
    return wma ? read.Valid : true;
}

bool TCatalogue::ReadSongOrSkip(const std::string& path, TSongInfoRec& rec, TWorkOutcome& outcome) {
    // Taken before the read: a file changed while it is read keeps an older
    // stamp than it has, and is read again next time.
    platform::FileInfo info;
    const bool found = platform::GetFileInfo(path, info);
    lastRead_ = found ? TFileStamp{info.Size, info.ModifiedNs} : TFileStamp{};
    std::optional<std::string> openFailure;
    if (ReadSongRecord(path, rec, found && !info.IsDirectory, &openFailure)) return true;
    if (openFailure) {
        outcome.Skip(path, *openFailure);
        return false;
    }
    outcome.Skip(path, platform::FileExists(path) ? "not a readable WMA file" : "the file is gone");
    return false;
}

void TCatalogue::ResolveNameIds(TSongInfoRec& rec) {
    // The record takes the names as MyDb holds them: a name that differs only in
    // letter case from one stored before shows (and plays) with the stored
    // spelling, so a song looks the same read from its file or from its row.
    std::string stored;
    rec.iArtistId = LookupOrAddName(Runner, rec.cArtistName, "iArtistId", "artistTable", &stored);
    rec.cArtistName = stored;
    rec.iAlbumId = LookupOrAddName(Runner, rec.cAlbumTitle, "iAlbumId", "albumTable", &stored);
    rec.cAlbumTitle = stored;
    rec.iGenreId = LookupOrAddName(Runner, rec.cGenreName, "iGenreId", "genreTable", &stored);
    rec.cGenreName = stored;
}

bool TCatalogue::InsertSongRow(const TSongInfoRec& rec, std::string* rowFailure) {
    Services.ProcessPendingEvents();
    std::string output;
    // The largest id is read once per batch and kept in step with the rows added.
    TBatchIdCache* cache = Runner.IdCache();
    int64_t largest;
    if (cache && cache->LargestSongId) {
        largest = *cache->LargestSongId;
    } else {
        if (!RunSql(LargestIdSql("songTable", "iSongId"), output)) return false;
        largest = SqlSingleNumber(output, 0);
        if (cache) cache->LargestSongId = largest;
    }
    const int64_t id = largest + 1;
    FillInsertSong(rowStatement_, id, rec);
    const bool ran = rowFailure ? Runner.RunSqlForRow(rowStatement_, *rowFailure, true)
                                : Runner.RunSqlKeepingIdCache(rowStatement_);
    if (!ran) return false;
    if (cache && cache->LargestSongId) cache->LargestSongId = id;
    return true;
}

void TCatalogue::AddSongListItem(const TSongInfoRec& rec) {
    Services.ProcessPendingEvents();
    SongList.Append(SongRowOf(rec));
}

void TCatalogue::ReReadSongFile(const std::string& path, int32_t songId, TWorkOutcome& outcome) {
    const std::string name = FileNamePart(path);
    TBusyGuard busy(Services);
    TStatusGuard status(Services, std::string(kAddingFileStatus) + name);
    Services.ProcessPendingEvents();
    TSongInfoRec rec;
    if (!ReadSongOrSkip(path, rec, outcome)) return;
    // The row keeps its id (the play list entries point at it) and its play count.
    std::string refused;
    FillUpdateSong(rowStatement_, songId, rec);
    if (Runner.RunSqlForRow(rowStatement_, refused)) {
        ++outcome.SongsWritten;
        NoteRowWritten(name);
    } else if (!refused.empty()) {
        // The row stays as it was, and so does what the song list shows.
        outcome.Skip(path, kTagsCannotBeStored + refused);
        return;
    }
    TSongRow row = SongRowOf(rec);
    if (std::optional<size_t> shown = SongList.RowOfFileName(name))
        SongList.Replace(*shown, std::move(row));
    else
        SongList.Append(std::move(row));
}

void TCatalogue::NoteRowWritten(const std::string& fileName) {
    if (stamps_ && lastRead_.Size >= 0) stamps_->Set(fileName, lastRead_);
}

std::optional<std::unordered_map<std::string, int32_t>> TCatalogue::CataloguedSongIds() {
    std::string output;
    if (!RunSql(SelectSongIdsSql(), output)) return std::nullopt;
    std::unordered_map<std::string, int32_t> ids;
    for (const TSqlRow& row : ReadSqlRows(output, 2)) {
        std::optional<std::string> name = row.HexText(1);
        if (!name) continue;
        // An id the program cannot use counts as a row all the same: the name
        // has no single song.
        auto [it, added] = ids.emplace(std::move(*name), row.Id(0).value_or(0));
        if (!added) it->second = 0;  // several rows: no single song
    }
    return ids;
}

int32_t TCatalogue::SongRowCount(const std::string& fileName) {
    std::string output;
    if (!RunSql(CountSongRowsSql(fileName), output)) return 0;
    return SqlSingleNumber(output, 0);
}

}  // namespace velmora
