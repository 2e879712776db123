// The refresh: MyDb and the song list brought in step with the song files
// (rows of files that are gone removed, new and changed files read), and the
// folder monitor that starts a refresh when the song folder changes.
#include <cerrno>
#include <chrono>
#include <climits>
#include <unordered_set>
#include <utility>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// A folder time this close to the listing may not show a change made right
// after it: FAT keeps times to two seconds.
constexpr int64_t kFolderTimeSlackNs = 3'000'000'000;

}  // namespace

TWorkOutcome TCatalogue::RefreshAll() {
    return RunWorkAndUpdateViews(TWorkKind::Refresh, [this](TWorkOutcome& o) { CatalogueFolderChanges(o); });
}

TWorkOutcome TCatalogue::RunWorkAndUpdateViews(TWorkKind kind, const TWorkBody& body) {
    TBusyGuard busy(Services);
    TStatusGuard status(Services, kRefreshStatus);
    if (!workUnderWay_ && Services.FindAudioDirectory().empty()) {
        // No player: nothing is shown, and nothing can be written.
        SongList.Clear();
        TWorkOutcome outcome(kind);
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    TWorkOutcome outcome = RunWork(kind, body);
    if (outcome.State != TWorkOutcome::TState::Refused) {
        RefreshPlaylists();
        ShowDiskUsage();
    }
    return outcome;
}

void TCatalogue::CatalogueFolderChanges(TWorkOutcome& outcome) {
    // A folder that cannot be listed whole (an I/O error, the player unplugged)
    // stops the refresh before anything is removed from MyDb or the song list.
    const std::string audioDir = Services.FindAudioDirectory();
    std::vector<std::string> files, notFiles;
    std::vector<TFileStamp> listed;
    if (!ListSongFiles(audioDir, files, &listed, &notFiles)) {
        outcome.Fail(ListingFailureText(audioDir, errno));
        return;
    }
    for (const std::string& path : notFiles) outcome.Skip(path, kNotRegularFileText);
    // One joined query for the whole folder instead of one per file: a song whose
    // file has its stored size is shown from its row without reading the file,
    // so a refresh with nothing changed costs a handful of runs and one status
    // call per file however many songs there are. Read before the purge: when
    // every row names a listed file, the purge has no song row to delete and
    // skips comparing the whole table with the listing.
    size_t storedRows = 0;
    std::optional<TStoredSongs> stored = StoredSongs(&storedRows);
    bool everyRowListed = false;
    if (stored) {
        size_t listedRows = 0;
        for (const std::string& path : files) listedRows += stored->count(FileNamePart(path));
        everyRowListed = listedRows == storedRows;
    }
    PurgeMissingSongs(Runner, &files, everyRowListed);
    // The names as they are after CatalogueSongFile: a file it renamed keeps its new row.
    // Compared exactly: a file renamed only in letter case leaves its old row.
    std::unordered_set<std::string> present;
    present.reserve(files.size());
    // A first refresh appends a row per file: room for all of them at once.
    SongList.Reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // A failed run (a full disk, a shell that died) stops the refresh: every
        // later run would fail too, and the song list keeps what it showed.
        if (WorkMustStop(outcome)) return;
        TCatalogueFileOptions options;
        options.Stored = stored ? &*stored : nullptr;
        options.Outcome = &outcome;
        options.Listed = &listed[i];
        present.insert(FileNamePart(CatalogueSongFile(files[i], options)));
        Services.ShowProgress(i + 1, files.size());
    }

    // Only the files listed now keep their stamps.
    if (stamps_) stamps_->KeepOnly(present);
    // From the last row to the first, removing runs of rows in one change each.
    size_t row = SongList.RowCount();
    while (row > 0) {
        --row;
        if (present.count(SongList.SubItem(row, SubFileName))) continue;
        size_t first = row;
        while (first > 0 && !present.count(SongList.SubItem(first - 1, SubFileName))) --first;
        SongList.RemoveRange(first, row);
        row = first;
    }
}

TWorkOutcome TCatalogue::AddSongFile(std::string songPath) {
    return RunWork(TWorkKind::Refresh, [&](TWorkOutcome& o) {
        TCatalogueFileOptions options;
        options.Outcome = &o;
        CatalogueSongFile(std::move(songPath), options);
    });
}

std::optional<TCatalogue::TStoredSongs> TCatalogue::StoredSongs(size_t* rowCount) {
    // Texts as hexadecimal: a name may hold "|" or a line end, and the bytes come
    // back as MyDb holds them (Windows-1252). A missing text or name row reads as
    // "-" (hex() gives "" for NULL).
    // Each row is taken as the engine steps through the query: neither the whole
    // output nor all its rows are ever held at once.
    static const std::string query = SelectStoredSongsSql();
    TStoredSongs songs;
    size_t lines = 0;
    const bool read = Runner.RunSqlRows(query, [&](const std::string& line) {
        ++lines;
        const std::optional<TSqlRow> row = ReadFirstSqlRow(line, 12);
        if (!row) return;
        std::optional<std::string> fileName = row->HexText(7);
        if (!fileName) return;
        TStoredSong song = StoredSongOfRow(*row, *fileName);
        auto [it, added] = songs.emplace(std::move(*fileName), std::move(song));
        // Several rows: no single song to show.
        if (!added) it->second.Id = 0;
    });
    if (!read) return std::nullopt;
    // A line that is no row of the query counts as a row all the same: the
    // rest of a text that held a line end.
    if (rowCount) *rowCount = lines;
    return songs;
}

TCatalogue::TStoredSong TCatalogue::StoredSongOfRow(const TSqlRow& row, const std::string& fileName) {
    TStoredSong song;
    int64_t n[7];
    bool numbers = true;
    for (size_t k = 0; k < 7; ++k) {
        const std::optional<int64_t> value = row.Integer(k, INT64_MIN, INT64_MAX);
        n[k] = value.value_or(0);
        numbers = numbers && value;
    }
    // A row with a usable id whose other cells are damaged (a text in a
    // number column, a NULL) is read from its file again and rewritten.
    song.Id = row.Id(0).value_or(0);
    song.FileSize = numbers ? n[6] : -1;
    std::string title, artist, album, genre;
    song.Complete = numbers && song.Id > 0;
    for (auto [column, text] : {std::pair{8, &title}, {9, &artist}, {10, &album}, {11, &genre}}) {
        std::optional<std::string> bytes = row.HexBytes(static_cast<size_t>(column));
        if (!bytes) song.Complete = false;
        *text = bytes.value_or("");
    }
    // A line end in a text may not be the one the tag holds: the SQL script
    // that stored it turned CR LF into LF. Such a song is read from its file.
    for (std::string* text : {&title, &artist, &album, &genre}) {
        if (text->find_first_of("\r\n") != std::string::npos) song.Complete = false;
        // A "?" may stand for a character Windows-1252 lacks, and UTF-8 bytes
        // are a text an older build stored: the tag holds something else.
        if (text->find('?') != std::string::npos) song.Complete = false;
        const std::string utf8 = Windows1252ToUtf8(*text);
        if (utf8 != *text && IsValidUtf8(*text)) song.Complete = false;
        *text = utf8;
    }
    if (song.Complete) {
        // The cells SongListRowOf makes from the record the row was written from.
        auto i32 = [](int64_t x) { return static_cast<int32_t>(x); };
        song.Row = TSongRow::OfSong({.FileName = fileName,
                                     .Title = title,
                                     .Artist = artist,
                                     .Album = album,
                                     .Genre = genre,
                                     .Track = i32(n[1]),
                                     .Length = i32(n[2]),
                                     .Year = i32(n[3]),
                                     .BitRate = i32(n[4]) / 1000,
                                     .SampleRate = i32(n[5]),
                                     .FileSize = n[6] / 1000});
    }
    return song;
}

void TCatalogue::PollAudioDirectory() {
    // Work under way: the tick is deferred to the next one, which sees the listing.
    if (Services.WorkCount > 0 || workUnderWay_) return;
    const std::string audioDir = Services.FindAudioDirectory();
    platform::FileInfo folder;
    if (audioDir.empty() || !platform::GetFileInfo(audioDir, folder) || !folder.IsDirectory) return;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    if (!FolderNeedsListing(folder.ModifiedNs)) return;
    std::vector<std::string> files;
    std::vector<TFileStamp> listed;
    // A listing that failed part-way says nothing about what changed.
    if (!ListSongFiles(audioDir, files, &listed)) return;
    listedFolderTime_ = folder.ModifiedNs;
    listedAt_ = now;
    ticksSinceListing_ = 0;
    std::string listing;
    const bool settled = NoteTickStamps(files, listed, listing);
    listingUnsettled_ = !settled;
    if (!LastListing.empty() && (LastListing != listing || changeSeen_)) {
        // Listed again next tick until the refresh has run.
        listingUnsettled_ = true;
        if (!settled) return;
        changeSeen_ = false;
        RefreshAll();
        listingUnsettled_ = false;
    }
    LastListing = listing;
}

// An idle player costs one status call a tick: adding, removing or renaming a
// file moves the folder's time, so a folder whose time is the one seen at the
// last listing is not listed again. Listed all the same: the first time, while
// a file is still growing or a change waits for its refresh, when the folder's
// time is within kFolderTimeSlackNs of the listing (a coarse clock, such as
// FAT's two seconds, may not have moved for a change made then), and every
// kMonitorTicksPerSweep ticks, which finds a tag edited in place.
bool TCatalogue::FolderNeedsListing(int64_t folderTime) {
    return LastListing.empty() || listingUnsettled_ || folderTime != listedFolderTime_ ||
           listedAt_ - listedFolderTime_ <= kFolderTimeSlackNs ||
           ++ticksSinceListing_ >= kMonitorTicksPerSweep;
}

bool TCatalogue::NoteTickStamps(const std::vector<std::string>& files, const std::vector<TFileStamp>& listed,
                                std::string& listing) {
    std::unordered_map<std::string, TFileStamp> stamps;
    stamps.reserve(files.size());
    bool settled = true;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        listing += path + "\r\n";
        // A file that is new since the last tick, or whose size changed since
        // then, may still be being written (a file manager copying onto the
        // player): it is catalogued once its size has stayed the same for a tick.
        // A file the song list shows already (a drop catalogued it) need not wait.
        auto before = tickStamps_.find(path);
        if (before == tickStamps_.end()) {
            if (!SongList.ContainsFileName(FileNamePart(path))) settled = false;
        } else if (before->second != listed[i]) {
            changeSeen_ = true;
            // Only a size that moves is a file still being written; a new time
            // at the same size is an edit in place, seen at once.
            if (before->second.Size != listed[i].Size) settled = false;
        }
        stamps.emplace(path, listed[i]);
    }
    const bool firstTick = tickStamps_.empty() && LastListing.empty();
    tickStamps_ = std::move(stamps);
    if (firstTick) changeSeen_ = false;
    return settled;
}

void TCatalogue::ForgetShownPlayer() {
    SongList.Clear();
    Playlists.Clear();
    LastListing.clear();
    tickStamps_.clear();
    changeSeen_ = false;
    listingUnsettled_ = false;
}

}  // namespace velmora
