// The refresh: MyDb and the song list brought in step with the song files
// (rows of files that are gone removed, new and changed files read), and the
// folder monitor that starts a refresh when the song folder changes.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string_view>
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

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// FileNamePart without a copy: a view into path.
std::string_view FileNamePartView(const std::string& path) {
#ifdef _WIN32
    const size_t cut = path.find_last_of("\\/:");
#else
    const size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
}

// The names of the files listed now, as they are after CatalogueSongFile (a
// file it renamed has its new name): views into the listing's block and into
// the new names, sorted once, found by halving. Compared exactly: a file
// renamed only in letter case leaves its old row.
class TNamesPresent {
  public:
    TNamesPresent(const TSongListing& listing, const std::vector<std::pair<size_t, std::string>>& renamed) {
        names_.reserve(listing.Size());
        size_t next = 0;
        for (size_t i = 0; i < listing.Size(); ++i) {
            if (next < renamed.size() && renamed[next].first == i)
                names_.push_back(renamed[next++].second);
            else
                names_.push_back(listing.Name(i));
        }
        std::sort(names_.begin(), names_.end());
    }
    size_t count(std::string_view name) const {
        return std::binary_search(names_.begin(), names_.end(), name) ? 1 : 0;
    }

  private:
    std::vector<std::string_view> names_;
};

}  // namespace

void TCatalogue::CatalogueFolderChanges(TWorkOutcome& outcome) {
    // A folder that cannot be listed whole (an I/O error, the player unplugged)
    // stops the refresh before anything is removed from MyDb or the song list.
    const std::string audioDir = Services.FindAudioDirectory();
    TSongListing listing;
    std::vector<std::string> notFiles;
    if (!ListSongFiles(audioDir, listing, &notFiles)) {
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
    std::optional<TStoredSongs> stored = StoredSongs(&storedRows, listing.Size(), listing.NameBytes());
    bool everyRowListed = false;
    if (stored) {
        size_t listedRows = 0;
        for (size_t i = 0; i < listing.Size(); ++i) listedRows += stored->Find(listing.Name(i)) ? 1 : 0;
        everyRowListed = listedRows == storedRows;
    }
    if (everyRowListed) {
        PurgeMissingSongs(Runner, nullptr, true);
    } else {
        const std::vector<std::string> files = listing.Paths();
        PurgeMissingSongs(Runner, &files, false);
    }
    // A first refresh appends a row per file: room for all of them at once.
    SongList.Reserve(listing.Size());
    // The files CatalogueSongFile renamed, by their place in the listing.
    std::vector<std::pair<size_t, std::string>> renamed;
    TCatalogueFileOptions options;
    options.Stored = stored ? &*stored : nullptr;
    options.Outcome = &outcome;
    // One path at a time, its room reused from file to file.
    std::string path;
    for (size_t i = 0; i < listing.Size(); ++i) {
        // A failed run (a full disk, a shell that died) stops the refresh: every
        // later run would fail too, and the song list keeps what it showed.
        if (WorkMustStop(outcome)) return;
        options.Listed = &listing.Stamp(i);
        listing.PathInto(i, path);
        path = CatalogueSongFile(std::move(path), options);
        const std::string_view name = FileNamePartView(path);
        if (name != listing.Name(i)) renamed.emplace_back(i, std::string(name));
        Services.ShowProgress(i + 1, listing.Size());
    }
    // The rows read from MyDb are all shown or dropped by now.
    stored.reset();

    const TNamesPresent present(listing, renamed);
    // Only the files listed now keep their stamps.
    if (stamps_) stamps_->KeepOnly(present);
    // From the last row to the first, removing runs of rows in one change each.
    auto shown = [&](size_t row) { return present.count(SongList.HeldRow(row).FileName()) > 0; };
    size_t row = SongList.RowCount();
    while (row > 0) {
        --row;
        if (shown(row)) continue;
        size_t first = row;
        while (first > 0 && !shown(first - 1)) --first;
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

void TCatalogue::TStoredSongs::Reserve(size_t rows, size_t nameBytes) {
    entries_.reserve(rows);
    names_.reserve(nameBytes);
}

void TCatalogue::TStoredSongs::Add(std::string_view fileName, TStoredSong song) {
    entries_.push_back(
        {static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(fileName.size()), std::move(song)});
    names_ += fileName;
}

void TCatalogue::TStoredSongs::Seal() {
    // The block's offsets grow in the order the rows came: ties broken by them
    // keep the first row read of a name first.
    std::sort(entries_.begin(), entries_.end(), [this](const TEntry& a, const TEntry& b) {
        const int order = NameOf(a).compare(NameOf(b));
        return order != 0 ? order < 0 : a.Offset < b.Offset;
    });
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (kept > 0 && NameOf(entries_[kept - 1]) == NameOf(entries_[i])) {
            entries_[kept - 1].Song.Id = 0;
            continue;
        }
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
}

TCatalogue::TStoredSong* TCatalogue::TStoredSongs::Find(std::string_view fileName) {
    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), fileName,
                         [this](const TEntry& entry, std::string_view name) { return NameOf(entry) < name; });
    return it != entries_.end() && NameOf(*it) == fileName ? &it->Song : nullptr;
}

std::optional<TCatalogue::TStoredSongs> TCatalogue::StoredSongs(size_t* rowCount, size_t expectedRows,
                                                                size_t nameBytes) {
    // Texts as hexadecimal: a name may hold "|" or a line end, and the bytes come
    // back as MyDb holds them (Windows-1252). A missing text or name row reads as
    // "-" (hex() gives "" for NULL).
    // Each row is taken as the engine steps through the query: neither the whole
    // output nor all its rows are ever held at once, and the row, its texts and
    // the file name keep their room from row to row.
    static const std::string query = SelectStoredSongsSql();
    TStoredSongs songs;
    songs.Reserve(expectedRows, nameBytes);
    size_t lines = 0;
    TSqlRow row;
    std::string fileName;
    std::string texts[4];
    const bool read = Runner.RunSqlRows(query, [&](const std::string& line) {
        ++lines;
        if (!row.ReadLine(line, 12) || !row.HexBytesInto(7, fileName)) return;
        if (!IsAscii(fileName)) fileName = Windows1252ToUtf8(fileName);
        songs.Add(fileName, StoredSongOfRow(row, fileName, texts));
    });
    if (!read) return std::nullopt;
    songs.Seal();
    // A line that is no row of the query counts as a row all the same: the
    // rest of a text that held a line end.
    if (rowCount) *rowCount = lines;
    return songs;
}

TCatalogue::TStoredSong TCatalogue::StoredSongOfRow(const TSqlRow& row, std::string_view fileName,
                                                    std::string (&texts)[4]) {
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
    song.Complete = numbers && song.Id > 0;
    // Title, artist, album and genre.
    for (size_t k = 0; k < 4; ++k) {
        std::string& text = texts[k];
        if (!row.HexBytesInto(8 + k, text)) {
            song.Complete = false;
            text.clear();
        }
        // A line end in a text may not be the one the tag holds: the SQL script
        // that stored it turned CR LF into LF. Such a song is read from its file.
        if (text.find_first_of("\r\n") != std::string::npos) song.Complete = false;
        // A "?" may stand for a character Windows-1252 lacks, and UTF-8 bytes
        // are a text an older build stored: the tag holds something else.
        if (text.find('?') != std::string::npos) song.Complete = false;
        // ASCII reads the same in both.
        if (IsAscii(text)) continue;
        std::string utf8 = Windows1252ToUtf8(text);
        if (utf8 != text && IsValidUtf8(text)) song.Complete = false;
        text = std::move(utf8);
    }
    if (song.Complete) {
        // The cells SongListRowOf makes from the record the row was written from.
        auto i32 = [](int64_t x) { return static_cast<int32_t>(x); };
        song.Row = TSongRow::OfSong({.FileName = fileName,
                                     .Title = texts[0],
                                     .Artist = texts[1],
                                     .Album = texts[2],
                                     .Genre = texts[3],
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
    TSongListing listed;
    // A listing that failed part-way says nothing about what changed.
    if (!ListSongFiles(audioDir, listed)) return;
    listedFolderTime_ = folder.ModifiedNs;
    listedAt_ = now;
    ticksSinceListing_ = 0;
    std::string listing;
    const bool settled = NoteTickStamps(std::move(listed), listing);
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

bool TCatalogue::NoteTickStamps(TSongListing listed, std::string& listing) {
    // The last tick's stamp of a name, found by halving its files in name order;
    // nullptr for a name it did not list, or when it listed another folder.
    const bool sameFolder = tickListing_.Folder() == listed.Folder();
    auto stampBefore = [&](std::string_view name) -> const TFileStamp* {
        if (!sameFolder) return nullptr;
        auto it = std::lower_bound(tickByName_.begin(), tickByName_.end(), name,
                                   [&](uint32_t i, std::string_view n) { return tickListing_.Name(i) < n; });
        return it != tickByName_.end() && tickListing_.Name(*it) == name ? &tickListing_.Stamp(*it) : nullptr;
    };
    listing.reserve(listed.Size() * (listed.Folder().size() + 2) + listed.NameBytes());
    bool settled = true;
    for (size_t i = 0; i < listed.Size(); ++i) {
        const std::string_view name = listed.Name(i);
        listing.append(listed.Folder()).append(name).append("\r\n");
        // A file that is new since the last tick, or whose size changed since
        // then, may still be being written (a file manager copying onto the
        // player): it is catalogued once its size has stayed the same for a tick.
        // A file the song list shows already (a drop catalogued it) need not wait.
        const TFileStamp& stamp = listed.Stamp(i);
        const TFileStamp* before = stampBefore(name);
        if (before == nullptr) {
            if (!SongList.ContainsFileName(name)) settled = false;
        } else if (*before != stamp) {
            changeSeen_ = true;
            // Only a size that moves is a file still being written; a new time
            // at the same size is an edit in place, seen at once.
            if (before->Size != stamp.Size) settled = false;
        }
    }
    const bool firstTick = tickListing_.Empty() && LastListing.empty();
    tickListing_ = std::move(listed);
    tickByName_.resize(tickListing_.Size());
    for (size_t i = 0; i < tickByName_.size(); ++i) tickByName_[i] = static_cast<uint32_t>(i);
    std::sort(tickByName_.begin(), tickByName_.end(),
              [this](uint32_t a, uint32_t b) { return tickListing_.Name(a) < tickListing_.Name(b); });
    if (firstTick) changeSeen_ = false;
    return settled;
}

void TCatalogue::ForgetShownPlayer() {
    SongList.Clear();
    Playlists.Clear();
    LastListing.clear();
    tickListing_ = TSongListing();
    tickByName_.clear();
    changeSeen_ = false;
    listingUnsettled_ = false;
}

}  // namespace velmora
