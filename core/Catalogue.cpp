// Songs: one file to a record, a songTable row and a song list row; the
// rebuild, the refresh, the directory monitor and the disk-usage text.
#include "core/Catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "audio/AudioInfo.h"
#include "core/CatalogueSql.h"
#include "core/PlayerNames.h"
#include "core/SongFile.h"
#include "core/Text.h"
#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// A folder time this close to the listing may not show a change made right
// after it: FAT keeps times to two seconds.
constexpr int64_t kFolderTimeSlackNs = 3'000'000'000;

// Nearest whole number, an exact half going to the even neighbour.
double RoundHalfEven(double x) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(x);
    std::fesetround(mode);
    return r;
}

}  // namespace

int64_t FileSizeByName(const std::string& path) {
    platform::FileInfo info;
    if (path.empty() || !platform::GetFileInfo(path, info)) return -1;
    return info.IsDirectory ? 0 : info.Size;
}

std::optional<std::string> DiskUsageText(int64_t freeBytes, int64_t totalBytes) {
    if (totalBytes == 0) return std::nullopt;
    const double size = static_cast<double>(totalBytes);
    const double free = static_cast<double>(freeBytes);
    const double percent = RoundHalfEven((size - free) / size * 100.0);
    const double megs = RoundHalfEven(free / 1000000.0);
    if (!std::isfinite(percent) || !std::isfinite(megs)) return std::nullopt;
    // -0 (both queries failed) prints as 0.
    return "Player " + std::to_string(static_cast<long long>(percent) + 0) + "% Full. " +
           std::to_string(static_cast<long long>(megs) + 0) + " Megs Remaining";
}

std::vector<std::string> ListSongFiles(const std::string& audioDir) {
    std::vector<std::string> files;
    ListSongFiles(audioDir, files);
    return files;
}

bool ListSongFiles(const std::string& audioDir, std::vector<std::string>& files,
                   std::vector<TFileStamp>* stamps, std::vector<std::string>* notFiles) {
    if (audioDir.size() < 2) return true;
    // One pass over the folder for both kinds: a large player's folder is read
    // once, not once per pattern.
    const std::string dir = AppendBackslash(audioDir);
    if (!platform::DirectoryExists(dir)) return false;
    std::vector<platform::DirEntry> entries;
    const bool whole = platform::ListDirectory(dir, "*", entries, stamps != nullptr);
    const int error = errno;
    std::vector<const platform::DirEntry*> mp3Files, wmaFiles;
    for (const platform::DirEntry& entry : entries) {
        if (entry.Kind != platform::EntryKind::File) {
            if (notFiles && (platform::WildcardMatch("*.mp3", entry.Name) ||
                             platform::WildcardMatch("*.wma", entry.Name)))
                notFiles->push_back(dir + entry.Name);
            continue;
        }
        if (platform::WildcardMatch("*.mp3", entry.Name))
            mp3Files.push_back(&entry);
        else if (platform::WildcardMatch("*.wma", entry.Name))
            wmaFiles.push_back(&entry);
    }
    for (const auto* kind : {&mp3Files, &wmaFiles})
        for (const platform::DirEntry* entry : *kind) {
            files.push_back(dir + entry->Name);
            if (stamps) stamps->push_back({entry->Size, entry->ModifiedNs});
        }
    errno = error;
    return whole;
}

std::string ListingFailureText(const std::string& folder, int errorNumber) {
    return "the folder " + folder + " could not be listed whole (" + platform::ErrorText(errorNumber) +
           "); nothing was removed";
}

TSongListRow SongListRowOf(const TSongInfoRec& rec) {
    TSongListRow row;
    auto n = [](int64_t v) { return std::to_string(v); };
    row.SubItems = {rec.cFileName,          rec.cSongTitle,     rec.cArtistName,        rec.cAlbumTitle,
                    n(rec.iTrackNr),        rec.cGenreName,     n(rec.iTrackLength),    n(rec.iYear),
                    n(rec.iBitRate / 1000), n(rec.iSampleRate), n(rec.iFileSize / 1000)};
    row.ImageIndex = -1;
    return row;
}

TCatalogue::TCatalogue(TWindowServices& services) : Services(services), Runner(services) {}

TCatalogue::TCatalogue(TWindowServices& services, TSqlEngineKind engine)
    : Services(services), Runner(services, engine) {}

TCatalogue::TCatalogue(TWindowServices& services, std::unique_ptr<TSqlEngine> engine)
    : Services(services), Runner(services, std::move(engine)) {}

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

bool TCatalogue::ReadSongInfo(const std::string& path, TSongInfoRec& rec, bool existenceChecked) {
    Services.ProcessPendingEvents();
    if (!existenceChecked && !platform::FileExists(path)) return false;
    // One open of the file: the tags (ID3v2 and ID3v1 merged, or the WMA header)
    // and the technical data, texts as they are stored.
    const TSongFileRead read = ReadSongFile(path, rec);
    const bool wma = ExtensionUpper(path) == ".WMA";
    // An MP3 file that cannot be opened: the open error goes to the caller.
    if (!read.Opened && !wma) throw TAudioFileError("Cannot open file \"" + path + "\": " + read.Error);
    ResolveNameIds(rec);
    // An unreadable WMA file still gets its names looked up, then is passed over.
    return wma ? read.Valid : true;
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
    TBatchMemory* memory = Runner.BatchMemory();
    int64_t largest;
    if (memory && memory->LargestSongId) {
        largest = *memory->LargestSongId;
    } else {
        if (!RunSql(LargestIdSql("songTable", "iSongId"), output)) return false;
        largest = SqlSingleNumber(output, 0);
        if (memory) memory->LargestSongId = largest;
    }
    const int64_t id = largest + 1;
    FillInsertSong(rowStatement_, id, rec);
    const bool ran = rowFailure ? Runner.RunSqlForRow(rowStatement_, *rowFailure, true)
                                : Runner.RunSqlKeepingMemory(rowStatement_);
    if (!ran) return false;
    if (memory && memory->LargestSongId) memory->LargestSongId = id;
    return true;
}

void TCatalogue::AddSongListItem(const TSongInfoRec& rec) {
    Services.ProcessPendingEvents();
    SongList.Append(SongListRowOf(rec));
}

// --- Work on the player ---

namespace {

// Points a member at a value for a scope, back to nullptr on every way out.
template <class T>
class TPointerGuard {
  public:
    TPointerGuard(T*& pointer, T* value) : pointer_(pointer) { pointer_ = value; }
    ~TPointerGuard() { pointer_ = nullptr; }
    TPointerGuard(const TPointerGuard&) = delete;
    TPointerGuard& operator=(const TPointerGuard&) = delete;

  private:
    T*& pointer_;
};

// Clears a flag on every way out.
class TFlagGuard {
  public:
    explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

  private:
    bool& flag_;
};

// The reason of an open error without the path it names ("Cannot open file
// "x": Permission denied" gives "Permission denied").
std::string ReasonOf(const std::string& message) {
    const size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// The texts a work outcome gives for a piece of work that could not start or
// whose SQL failed: "in use" for another program's lock, else the engine's own.
std::string WorkFailureCause(const TSqlWork& work) {
    return work.Busy() ? std::string(kDatabaseInUseText) : work.FailureText();
}

// A count that could not be read is no figure for a message: the work fails.
// What the engine said is the cause (a shell that printed nothing, or died).
void RequireCounts(TWorkOutcome& outcome, const std::string& what, const std::string& engineError) {
    if (!outcome.Done() || (outcome.Songs >= 0 && outcome.Playlists >= 0 && outcome.Entries >= 0)) return;
    std::string cause = what;
    const std::string error = TrimWhite(engineError);
    if (!error.empty()) cause += " (" + error + ")";
    outcome.Fail(cause);
}

// A piece of work that could not start: refused while another program holds the
// database, else failed with the reason.
void NoteWorkNotStarted(const TSqlWork& work, TWorkOutcome& outcome) {
    if (work.Busy())
        outcome.Refuse(kDatabaseInUseText);
    else
        outcome.Fail(work.FailureText());
}

}  // namespace

TWorkOutcome TCatalogue::RunWork(TWorkKind kind, const TWorkBody& body, bool allOrNothing) {
    lastWorkCommitted_ = false;
    TWorkOutcome outcome(kind);
    if (workUnderWay_) {
        outcome.Refuse(kWorkUnderWayText);
        return outcome;
    }
    TFlagGuard underWay(workUnderWay_);
    TWorkGuard work(Services);
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    // Only a rebuild makes MyDb: work on a folder without one would leave an
    // empty file behind, in a folder that may be no player at all.
    if (!platform::FileExists(DatabasePathFor(audioDir))) {
        outcome.Fail(kNoDatabaseText);
        return outcome;
    }
    {
        TSqlWork sqlWork(Runner);
        if (!sqlWork.Begin()) {
            NoteWorkNotStarted(sqlWork, outcome);
            return outcome;
        }
        // Read for this work and kept only when its rows are: after a failed or
        // cancelled work the next refresh reads the files again.
        TPlayerFileStamps stamps(audioDir);
        TPointerGuard<TPlayerFileStamps> usingStamps(stamps_, &stamps);
        fileUndo_.clear();
        body(outcome);
        if (allOrNothing && !Runner.WorkFailure().empty()) {
            outcome.Fail(TrimWhite(Runner.WorkFailure()));
            sqlWork.Abandon();
        } else if (outcome.State == TWorkOutcome::TState::Cancelled) {
            sqlWork.Abandon();
        } else if (sqlWork.Finish()) {
            lastWorkCommitted_ = true;
            stamps.Save();
        } else {
            outcome.Fail(WorkFailureCause(sqlWork));
        }
        // Play list files changed for rows MyDb did not keep go back as they were.
        if (!lastWorkCommitted_)
            for (auto undo = fileUndo_.rbegin(); undo != fileUndo_.rend(); ++undo) (*undo)();
        fileUndo_.clear();
    }
    // MyDb is as it was before the work: the list shows what it holds, not rows
    // the work listed for songs it then could not catalogue.
    if (outcome.State == TWorkOutcome::TState::Failed || outcome.State == TWorkOutcome::TState::Cancelled)
        LoadSongListFromDatabase();
    CountCatalogue(outcome);
    RequireCounts(outcome, kUncountedText, Runner.LastError());
    return outcome;
}

void TCatalogue::CountCatalogue(TWorkOutcome& outcome) {
    // MyDb, or a rebuild's new file. Counting must not make a MyDb where there is none.
    const std::string databasePath = Runner.CurrentDatabasePath();
    if (databasePath.empty() || !platform::FileExists(databasePath)) return;
    std::string output;
    if (!RunSql(CountCatalogueSql(), output)) return;
    const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 3);
    if (!row) return;
    outcome.Songs = row->Count(0).value_or(-1);
    outcome.Playlists = row->Count(1).value_or(-1);
    outcome.Entries = row->Count(2).value_or(-1);
}

bool TCatalogue::WorkMustStop(TWorkOutcome& outcome) {
    if (outcome.State != TWorkOutcome::TState::Done) return true;
    if (Services.CancelRequested()) {
        outcome.Cancel();
        return true;
    }
    // A failed run fails the whole work; going on would only fail again (a full
    // disk, a read-only player).
    return !Runner.WorkFailure().empty();
}

bool TCatalogue::ReadSongForCatalogue(const std::string& path, TSongInfoRec& rec, TWorkOutcome& outcome) {
    // Taken before the read: a file changed while it is read keeps an older
    // stamp than it has, and is read again next time.
    platform::FileInfo info;
    const bool found = platform::GetFileInfo(path, info);
    lastRead_ = found ? TFileStamp{info.Size, info.ModifiedNs} : TFileStamp{};
    try {
        if (ReadSongInfo(path, rec, found && !info.IsDirectory)) return true;
    } catch (const TAudioFileError& e) {
        outcome.Skip(path, ReasonOf(e.what()));
        return false;
    }
    outcome.Skip(path, platform::FileExists(path) ? "not a readable WMA file" : "the file is gone");
    return false;
}

// --- Scans ---

TWorkOutcome TCatalogue::RebuildDatabase() {
    TWorkOutcome outcome(TWorkKind::Rebuild);
    if (workUnderWay_) {
        outcome.Refuse(kWorkUnderWayText);
        return outcome;
    }
    TFlagGuard underWay(workUnderWay_);
    // Declared so that the way out pops the status, ends the busy level and then
    // lowers the work count.
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    TStatusGuard status(Services, kRebuildStatus);
    if (Services.FindAudioDirectory().empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }

    // What the window shows now, shown again when MyDb stays as it was.
    std::vector<TSongListRow> shownBefore;
    shownBefore.reserve(SongList.RowCount());
    for (size_t r = 0; r < SongList.RowCount(); ++r) shownBefore.push_back(SongList.Row(r));
    {
        TSqlWork sqlWork(Runner);
        // Every row is written anew: the record starts empty, and replaces the
        // old one only with the new catalogue.
        TPlayerFileStamps stamps(Services.FindAudioDirectory());
        stamps.Clear();
        TPointerGuard<TPlayerFileStamps> usingStamps(stamps_, &stamps);
        if (!sqlWork.BeginRebuild()) {
            NoteWorkNotStarted(sqlWork, outcome);
        } else {
            Rebuild(sqlWork, outcome);
            if (outcome.State == TWorkOutcome::TState::Done) {
                if (!sqlWork.Finish()) {
                    outcome.DatabaseReplaced = sqlWork.Replaced();
                    outcome.Fail(outcome.DatabaseReplaced
                                     ? "the new catalogue is in place, but writing it to the disk could not "
                                       "be confirmed (" +
                                           sqlWork.FailureText() + ")"
                                     : WorkFailureCause(sqlWork));
                } else {
                    stamps.Save();
                }
            } else {
                sqlWork.Abandon();
            }
        }
    }
    if (!outcome.Done() && !outcome.DatabaseReplaced) {
        SongList.Clear();
        for (TSongListRow& row : shownBefore) SongList.Append(std::move(row));
    }
    // Refused: nothing changed, and asking again would wait for the lock once more.
    if (outcome.State == TWorkOutcome::TState::Refused) return outcome;
    // Without any MyDb (a first rebuild that failed) there is nothing to show,
    // and reading would make an empty file.
    if (platform::FileExists(DatabasePathFor(Services.FindAudioDirectory()))) RefreshPlaylists();
    CountCatalogue(outcome);
    RequireCounts(outcome, kUncountedText, Runner.LastError());
    return outcome;
}

void TCatalogue::Rebuild(TSqlWork& sqlWork, TWorkOutcome& outcome) {
    const std::string audioDir = Services.FindAudioDirectory();

    // The play lists of the old catalogue, when it can be read, to carry over.
    struct TOldPlaylist {
        int32_t Id = 0;
        std::string Name, FileName;
        std::vector<std::string> Entries;
    };
    std::vector<TOldPlaylist> oldPlaylists;
    if (platform::FileExists(DatabasePathFor(audioDir))) {
        std::string output;
        if (RunSql(SelectPlaylistsForRebuildSql(), output)) {
            // Entries are found by the id as MyDb prints it: a play list whose id
            // is no id the program uses (text, 0, negative, beyond 32 bits) keeps
            // its entries and gets a new id below.
            std::unordered_map<std::string, size_t> byId;
            for (const TSqlRow& row : ReadSqlRows(output, 3)) {
                TOldPlaylist list;
                list.Id = row.Id(0).value_or(0);
                list.FileName = row.HexText(1).value_or("");
                list.Name = row.HexText(2).value_or("");
                if (!byId.emplace(row.Text(0), oldPlaylists.size()).second) continue;
                oldPlaylists.push_back(std::move(list));
            }
            if (RunSql(SelectEntryFileNamesSql(), output)) {
                for (const TSqlRow& row : ReadSqlRows(output, 2)) {
                    auto it = byId.find(row.Text(0));
                    std::optional<std::string> fileName = row.HexText(1);
                    if (it != byId.end() && fileName)
                        oldPlaylists[it->second].Entries.push_back(std::move(*fileName));
                }
            } else {
                oldPlaylists.clear();
            }
        }
        // A damaged old MyDb gives its play lists up with it, but a shell that
        // died or is no sqlite3 at all says nothing about them: rebuilding
        // without them would lose every one.
        if (Runner.Engine().LastRunBroke()) {
            outcome.Fail("the play lists of the old catalogue could not be read: " +
                         TrimWhite(Runner.LastError()));
            return;
        }
    }

    // Listed before anything is replaced: a catalogue of part of the folder would
    // drop the songs left out and their play list entries.
    std::vector<std::string> files, notFiles;
    if (!ListSongFiles(audioDir, files, nullptr, &notFiles)) {
        outcome.Fail(ListingFailureText(audioDir, errno));
        return;
    }
    for (const std::string& path : notFiles) outcome.Skip(path, kNotRegularFileText);
    if (!sqlWork.StartNewDatabase()) {
        outcome.Fail(WorkFailureCause(sqlWork));
        return;
    }
    SongList.Clear();
    size_t done = 0;
    for (std::string path : files) {
        if (WorkMustStop(outcome)) return;
        TSongInfoRec rec;
        const std::string listedPath = path;
        if (!SanitizeSongFileName(path)) {
            outcome.Skip(path, kCannotRenameText + platform::ErrorText(errno));
        } else {
            if (path != listedPath) outcome.RenamedSongs.push_back({listedPath, FileNamePart(path)});
            if (!StoresExactly(FileNamePart(path))) {
                outcome.Skip(path, kNameOutsideCodePage);
            } else if (ReadSongForCatalogue(path, rec, outcome)) {
                std::string refused;
                if (InsertSongRow(rec, &refused)) {
                    ++outcome.SongsWritten;
                    NoteRowWritten(rec.cFileName);
                    AddSongListItem(rec);
                } else if (!refused.empty()) {
                    outcome.Skip(path, kTagsCannotBeStored + refused);
                }
            }
        }
        Services.ShowProgress(++done, files.size());
    }
    if (WorkMustStop(outcome)) return;

    std::vector<std::string> playlistFiles;
    {
        // Only regular files are imported; anything else of that name is named.
        std::vector<platform::DirEntry> entries;
        platform::ListDirectory(AppendBackslash(audioDir), "*.m3u", entries);
        for (const platform::DirEntry& entry : entries)
            if (entry.Kind != platform::EntryKind::File)
                outcome.Skip(AppendBackslash(audioDir) + entry.Name, kNotRegularFileText);
    }
    if (!ListFilesRecursive(audioDir, "*.m3u", false, INT32_MAX, playlistFiles)) {
        outcome.Fail("the play list files in " + audioDir + " could not be listed whole (" +
                     platform::ErrorText(errno) + ")");
        return;
    }
    // An M3U file that cannot be read is not imported: the play list it made
    // before keeps its ids, name and entries (carried over below), and the file
    // is named.
    std::vector<std::string> readablePlaylistFiles;
    std::unordered_set<std::string> importedNames;
    for (const std::string& path : playlistFiles) {
        std::string text;
        const platform::ReadFileResult read =
            platform::ReadRegularFile(path, platform::MaxTextFileBytes, text);
        if (read != platform::ReadFileResult::Ok) {
            outcome.Skip(path, platform::ReadFileResultText(read, platform::MaxTextFileBytes, errno) +
                                   "; its play list is kept as it was");
            continue;
        }
        readablePlaylistFiles.push_back(path);
        importedNames.insert(FoldCase(FileNamePart(path)));
    }

    // Play lists made in the program (and those whose M3U file is gone) keep
    // their ids, names and entries found among the new songs, in their order.
    const auto songIds = CataloguedSongIds();
    std::string output;
    int64_t nextEntryId = 1;
    int32_t largestId = 0;
    for (const TOldPlaylist& list : oldPlaylists) largestId = std::max(largestId, list.Id);
    for (const TOldPlaylist& list : oldPlaylists) {
        if (!list.FileName.empty() && importedNames.count(FoldCase(list.FileName))) continue;
        int32_t id = list.Id;
        if (id == 0) {
            if (largestId == INT32_MAX) continue;  // no id left for it
            id = ++largestId;
        }
        std::string script = InsertPlaylistSql(id, list.Name, list.FileName);
        int64_t orderNr = 1;
        for (const std::string& entry : list.Entries) {
            if (!songIds) break;
            auto it = songIds->find(entry);
            if (it == songIds->end() || it->second < 1) continue;
            script += InsertEntrySql(nextEntryId++, id, orderNr++, it->second);
        }
        if (RunSql(script, output)) ++outcome.PlaylistsWritten;
        if (WorkMustStop(outcome)) return;
    }
    for (const std::string& playlistFile : readablePlaylistFiles) {
        ImportPlaylistFile(playlistFile, outcome);
        if (WorkMustStop(outcome)) return;
    }
    // Counted in the new file before it replaces MyDb: a shell that printed
    // nothing (killed, or no sqlite3 at all) must not put a file in place that
    // nobody could read.
    CountCatalogue(outcome);
    RequireCounts(outcome, kUncountedText, Runner.LastError());
}

TWorkOutcome TCatalogue::RefreshAll() {
    return RunRefreshingWork(TWorkKind::Refresh, [this](TWorkOutcome& o) { Refresh(o); });
}

TWorkOutcome TCatalogue::RunRefreshingWork(TWorkKind kind, const TWorkBody& body) {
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

void TCatalogue::Refresh(TWorkOutcome& outcome) {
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
    // The names as they are after AddSongFile: a file it renamed keeps its new row.
    // Compared exactly: a file renamed only in letter case leaves its old row.
    std::unordered_set<std::string> present;
    present.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // A failed run (a full disk, a shell that died) stops the refresh: every
        // later run would fail too, and the song list keeps what it showed.
        if (WorkMustStop(outcome)) return;
        present.insert(
            FileNamePart(AddSongFileAt(files[i], stored ? &*stored : nullptr, &outcome, false, &listed[i])));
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
    return RunWork(TWorkKind::Refresh,
                   [&](TWorkOutcome& o) { AddSongFileAt(std::move(songPath), nullptr, &o); });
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
        const std::optional<TSqlRow> parsed = ReadFirstSqlRow(line, 12);
        if (!parsed) return;
        const TSqlRow& row = *parsed;
        std::optional<std::string> fileName = row.HexText(7);
        if (!fileName) return;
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
            auto t = [](int64_t x) { return std::to_string(x); };
            auto i32 = [](int64_t x) { return static_cast<int64_t>(static_cast<int32_t>(x)); };
            song.Row.SubItems = {*fileName,           title,        artist,        album,
                                 t(i32(n[1])),        genre,        t(i32(n[2])),  t(i32(n[3])),
                                 t(i32(n[4]) / 1000), t(i32(n[5])), t(n[6] / 1000)};
            song.Row.ImageIndex = -1;
        }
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

std::string TCatalogue::AddSongFileAt(std::string songPath, TStoredSongs* stored, TWorkOutcome* outcome,
                                      bool bringRowUpToDate, const TFileStamp* listed) {
    const std::string givenPath = songPath;
    if (!SanitizeSongFileName(songPath)) {
        if (outcome) outcome->Skip(givenPath, kCannotRenameText + platform::ErrorText(errno));
        return givenPath;
    }
    if (outcome && songPath != givenPath)
        outcome->RenamedSongs.push_back({givenPath, FileNamePart(songPath)});
    // MyDb would hold "?" where the name has a character Windows-1252 lacks: the
    // player could never find the file by that row.
    if (!StoresExactly(FileNamePart(songPath))) {
        if (outcome) outcome->Skip(songPath, kNameOutsideCodePage);
        return songPath;
    }
    const std::string name = FileNamePart(songPath);
    TWorkOutcome unreported;
    TWorkOutcome& report = outcome ? *outcome : unreported;
    int32_t id;
    bool hasRow;
    if (stored) {
        auto it = stored->find(name);
        TStoredSong* song = it == stored->end() ? nullptr : &it->second;
        if (song && song->Id > 0) {
            // A file whose size is not the stored one was changed, or was still
            // being written when it was catalogued; one whose size or time is not
            // what was recorded when its row was written was changed (a tag
            // edited in place keeps the size), or has no record: read it again.
            TFileStamp stamp;
            platform::FileInfo info;
            if (listed && listed->Size >= 0)
                stamp = *listed;
            else if (platform::GetFileInfo(songPath, info))
                stamp = {info.Size, info.ModifiedNs};
            const std::optional<TFileStamp> recorded = stamps_ ? stamps_->Find(name) : std::nullopt;
            if (bringRowUpToDate || stamp.Size != song->FileSize || !recorded || *recorded != stamp) {
                ReReadSongFile(songPath, song->Id, report);
                return songPath;
            }
            if (SongList.ContainsFileName(name)) return songPath;
            if (song->Complete) {
                Services.ProcessPendingEvents();
                // Taken, not copied: a file name is listed once, and the next
                // call for it finds the name in the song list above.
                SongList.Append(std::move(song->Row));
                song->Complete = false;
                return songPath;
            }
        }
        id = song ? song->Id : 0;
        hasRow = song != nullptr;
    } else {
        id = FindSongId(Runner, name);
        // A name with several rows reads as no id; it is catalogued all the same, and
        // inserting yet another row would add one more on every refresh.
        hasRow = id > 0 || (id == 0 && SongRowCount(name) > 0);
        if (id > 0 && bringRowUpToDate) {
            ReReadSongFile(songPath, id, report);
            return songPath;
        }
    }
    if (hasRow && SongList.ContainsFileName(name)) return songPath;

    TBusyGuard busy(Services);
    TStatusGuard status(Services, std::string(kAddingFileStatus) + name);
    Services.ProcessPendingEvents();
    TSongInfoRec rec;
    if (!ReadSongForCatalogue(songPath, rec, report)) return songPath;
    if (!hasRow) {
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

void TCatalogue::ReReadSongFile(const std::string& path, int32_t songId, TWorkOutcome& outcome) {
    const std::string name = FileNamePart(path);
    TBusyGuard busy(Services);
    TStatusGuard status(Services, std::string(kAddingFileStatus) + name);
    Services.ProcessPendingEvents();
    TSongInfoRec rec;
    if (!ReadSongForCatalogue(path, rec, outcome)) return;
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
    TSongListRow row = SongListRowOf(rec);
    if (std::optional<size_t> shown = SongList.RowOfFileName(name))
        SongList.Replace(*shown, std::move(row));
    else
        SongList.Append(std::move(row));
}

void TCatalogue::NoteRowWritten(const std::string& fileName) {
    if (stamps_ && lastRead_.Size >= 0) stamps_->Set(fileName, lastRead_);
}

void TCatalogue::PollAudioDirectory() {
    // Work under way: the tick is deferred to the next one, which sees the listing.
    if (Services.WorkCount > 0 || workUnderWay_) return;
    const std::string audioDir = Services.FindAudioDirectory();
    platform::FileInfo folder;
    if (audioDir.empty() || !platform::GetFileInfo(audioDir, folder) || !folder.IsDirectory) return;
    // An idle player costs one status call a tick: adding, removing or renaming a
    // file moves the folder's time, so a folder whose time is the one seen at
    // the last listing is not listed again. Listed all the same: the first time,
    // while a file is still growing or a change waits for its refresh, when the
    // folder's time is within kFolderTimeSlackNs of the listing (a coarse clock,
    // such as FAT's two seconds, may not have moved for a change made then),
    // and every kMonitorTicksPerSweep ticks, which finds a tag edited in place.
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    if (!LastListing.empty() && !listingUnsettled_ && folder.ModifiedNs == listedFolderTime_ &&
        listedAt_ - listedFolderTime_ > kFolderTimeSlackNs && ++ticksSinceListing_ < kMonitorTicksPerSweep)
        return;
    std::vector<std::string> files;
    std::vector<TFileStamp> listed;
    // A listing that failed part-way says nothing about what changed.
    if (!ListSongFiles(audioDir, files, &listed)) return;
    listedFolderTime_ = folder.ModifiedNs;
    listedAt_ = now;
    ticksSinceListing_ = 0;
    std::string listing;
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

void TCatalogue::ForgetShownPlayer() {
    SongList.Clear();
    Playlists.Clear();
    LastListing.clear();
    tickStamps_.clear();
    changeSeen_ = false;
    listingUnsettled_ = false;
}

void TCatalogue::ShowDiskUsage() {
    try {
        const std::string audioDir = Services.FindAudioDirectory();
        // A player unplugged has no usage to show ("Player 0% Full" would be false).
        if (audioDir.empty() || !platform::DirectoryExists(audioDir)) return;
        uint64_t freeBytes = 0, totalBytes = 0;
        int64_t freeValue = -1, totalValue = -1;
        if (platform::GetDiskSpace(audioDir, freeBytes, totalBytes)) {
            freeValue = static_cast<int64_t>(freeBytes);
            totalValue = static_cast<int64_t>(totalBytes);
        }
        if (std::optional<std::string> text = DiskUsageText(freeValue, totalValue))
            Services.ShowDiskUsage(*text);
    } catch (const std::exception&) {
        // The disk usage shown stays as it was.
    }
}

}  // namespace velmora
