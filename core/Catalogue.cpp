// Songs: one file to a record, a songTable row and a song list row; the
// rebuild, the refresh, the directory monitor and the disk-usage text.
#include "core/Catalogue.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "audio/AudioInfo.h"
#include "core/SongFile.h"
#include "core/Text.h"
#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

namespace {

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
    if (audioDir.empty()) return files;
    ListFilesRecursive(audioDir, "*.mp3", false, INT32_MAX, files);
    ListFilesRecursive(audioDir, "*.wma", false, INT32_MAX, files);
    return files;
}

TCatalogue::TCatalogue(TWindowServices& services) : Services(services), Runner(services) {}

TCatalogue::TCatalogue(TWindowServices& services, TSqlEngineKind engine)
    : Services(services), Runner(services, engine) {}

TCatalogue::TCatalogue(TWindowServices& services, std::unique_ptr<TSqlEngine> engine)
    : Services(services), Runner(services, std::move(engine)) {}

std::vector<std::string> TCatalogue::ListAudioDirectory() {
    return ListSongFiles(Services.FindAudioDirectory());
}

// --- One song file ---

bool TCatalogue::SanitizeSongFileName(std::string& path) {
    // Only the file name is the player's concern; an accent in a folder of the
    // player's own path must not make every song of it uncatalogued.
    const std::string name = FileNamePart(path);
    std::string stripped = name;
    StripAccents(stripped);
    if (stripped == name) return true;
    const std::string oldPath = path;
    path = path.substr(0, path.size() - name.size()) + stripped;
    return platform::RenameNoReplace(oldPath, path);
}

bool TCatalogue::ReadSongInfo(const std::string& path, TSongInfoRec& rec) {
    Services.ProcessPendingEvents();
    if (!platform::FileExists(path)) return false;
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
    rec.iArtistId = LookupOrAddName(Runner, rec.cArtistName, "iArtistId", "artistTable");
    rec.iAlbumId = LookupOrAddName(Runner, rec.cAlbumTitle, "iAlbumId", "albumTable");
    rec.iGenreId = LookupOrAddName(Runner, rec.cGenreName, "iGenreId", "genreTable");
}

bool TCatalogue::InsertSongRow(const TSongInfoRec& rec) {
    Services.ProcessPendingEvents();
    std::string output;
    if (!RunSql("select max(iSongId) from songTable;\r\n", output)) return false;
    const int64_t id = static_cast<int64_t>(SqlSingleNumber(output, 0)) + 1;
    // Texts go between single quotes: a double-quoted text that equals a column
    // name (a song titled iSongId) would be read as that column.
    auto n = [](int64_t v) { return std::to_string(v); };
    const std::string sql = "INSERT INTO songTable VALUES(" + n(id) + ",'" + QuoteSql(rec.cSongTitle) + "'," +
                            n(rec.iArtistId) + "," + n(rec.iAlbumId) + "," + n(rec.iTrackNr) + "," +
                            n(rec.iTrackLength) + "," + n(rec.iNrPlayed) + ",'" + QuoteSql(rec.cFileName) +
                            "'," + n(rec.iDirId) + "," + n(rec.iYear) + "," + n(rec.iGenreId) + "," +
                            n(rec.iBitRate) + "," + n(rec.iSampleRate) + "," + n(rec.iFileSize) + "," +
                            n(rec.iMediaType) + ");\r\n";
    return RunSql(sql, output);
}

void TCatalogue::AddSongListItem(const TSongInfoRec& rec) {
    Services.ProcessPendingEvents();
    TSongListRow row;
    auto n = [](int64_t v) { return std::to_string(v); };
    row.SubItems = {rec.cFileName,          rec.cSongTitle,     rec.cArtistName,        rec.cAlbumTitle,
                    n(rec.iTrackNr),        rec.cGenreName,     n(rec.iTrackLength),    n(rec.iYear),
                    n(rec.iBitRate / 1000), n(rec.iSampleRate), n(rec.iFileSize / 1000)};
    row.ImageIndex = -1;
    SongList.Append(std::move(row));
}

// --- Work on the player ---

namespace {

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

}  // namespace

TWorkOutcome TCatalogue::RunWork(TWorkKind kind, const TWorkBody& body) {
    TWorkOutcome outcome(kind);
    if (workUnderWay_) {
        outcome.Refuse(kWorkUnderWayText);
        return outcome;
    }
    TFlagGuard underWay(workUnderWay_);
    TWorkGuard work(Services);
    if (Services.FindAudioDirectory().empty()) {
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    {
        TSqlWork sqlWork(Runner);
        if (!sqlWork.Begin()) {
            if (sqlWork.Busy())
                outcome.Refuse(kDatabaseInUseText);
            else
                outcome.Fail(sqlWork.FailureText());
            return outcome;
        }
        body(outcome);
        if (outcome.State == TWorkOutcome::TState::Cancelled) {
            sqlWork.Abandon();
        } else if (!sqlWork.Finish()) {
            outcome.Fail(WorkFailureCause(sqlWork));
        }
    }
    CountCatalogue(outcome);
    return outcome;
}

void TCatalogue::CountCatalogue(TWorkOutcome& outcome) {
    const std::string audioDir = Services.FindAudioDirectory();
    // Counting must not make a MyDb where there is none.
    if (audioDir.empty() || !platform::FileExists(DatabasePathFor(audioDir))) return;
    std::string output;
    if (!RunSql("select (select count(*) from songTable), (select count(*) from playlistTable), "
                "(select count(*) from playsongTable);\r\n",
                output))
        return;
    const std::vector<std::string> lines = SplitSqlLines(output);
    if (lines.empty()) return;
    const std::vector<std::string> values = SplitSqlValues(lines.front());
    int32_t n = 0;
    if (values.size() == 3) {
        if (TryParseSqlInteger(values[0], n)) outcome.Songs = n;
        if (TryParseSqlInteger(values[1], n)) outcome.Playlists = n;
        if (TryParseSqlInteger(values[2], n)) outcome.Entries = n;
    }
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
    try {
        if (ReadSongInfo(path, rec)) return true;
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
        if (!sqlWork.BeginRebuild()) {
            if (sqlWork.Busy())
                outcome.Refuse(kDatabaseInUseText);
            else
                outcome.Fail(sqlWork.FailureText());
        } else {
            Rebuild(sqlWork, outcome);
            if (outcome.State == TWorkOutcome::TState::Done) {
                if (!sqlWork.Finish()) outcome.Fail(WorkFailureCause(sqlWork));
            } else {
                sqlWork.Abandon();
            }
        }
    }
    if (!outcome.Done()) {
        SongList.Clear();
        for (TSongListRow& row : shownBefore) SongList.Append(std::move(row));
    }
    // Without any MyDb (a first rebuild that failed) there is nothing to show,
    // and reading would make an empty file.
    if (platform::FileExists(DatabasePathFor(Services.FindAudioDirectory()))) RefreshPlaylists();
    CountCatalogue(outcome);
    return outcome;
}

void TCatalogue::Rebuild(TSqlWork& sqlWork, TWorkOutcome& outcome) {
    const std::string audioDir = Services.FindAudioDirectory();

    // The play lists of the old catalogue, when it can be read, to carry over.
    struct TOldPlaylist {
        int32_t Id = 0;
        std::string Name, FileName, DirId;
        std::vector<std::string> Entries;
    };
    std::vector<TOldPlaylist> oldPlaylists;
    if (platform::FileExists(DatabasePathFor(audioDir))) {
        std::string output;
        if (RunSql("select iPlaylistId, iDirId, cFileName, cPlaylistName from playlistTable order by "
                   "iPlaylistId;\r\n",
                   output)) {
            std::unordered_map<int32_t, size_t> byId;
            for (const std::string& line : SplitSqlLines(output)) {
                // Names come last: they may hold "|".
                const size_t first = line.find('|');
                const size_t second = first == std::string::npos ? first : line.find('|', first + 1);
                const size_t third = second == std::string::npos ? second : line.find('|', second + 1);
                TOldPlaylist list;
                if (third == std::string::npos || !TryParseSqlInteger(line.substr(0, first), list.Id))
                    continue;
                list.DirId = line.substr(first + 1, second - first - 1);
                list.FileName = line.substr(second + 1, third - second - 1);
                list.Name = line.substr(third + 1);
                byId[list.Id] = oldPlaylists.size();
                oldPlaylists.push_back(std::move(list));
            }
            if (RunSql(
                    "select e.iPlaylistId, s.cFileName from playsongTable e join songTable s on s.iSongId = "
                    "e.iSongId order by e.iPlaylistId, e.iOrderNr, e.iPlaysongId;\r\n",
                    output)) {
                for (const std::string& line : SplitSqlLines(output)) {
                    const size_t bar = line.find('|');
                    int32_t id = 0;
                    if (bar == std::string::npos || !TryParseSqlInteger(line.substr(0, bar), id)) continue;
                    auto it = byId.find(id);
                    if (it != byId.end()) oldPlaylists[it->second].Entries.push_back(line.substr(bar + 1));
                }
            } else {
                oldPlaylists.clear();
            }
        }
    }

    if (!sqlWork.StartNewDatabase()) {
        outcome.Fail(WorkFailureCause(sqlWork));
        return;
    }
    std::vector<std::string> files = ListAudioDirectory();
    SongList.Clear();
    size_t done = 0;
    for (std::string path : files) {
        if (WorkMustStop(outcome)) return;
        TSongInfoRec rec;
        if (!SanitizeSongFileName(path)) {
            outcome.Skip(path, "cannot strip the accents from its name");
        } else if (ReadSongForCatalogue(path, rec, outcome)) {
            if (InsertSongRow(rec)) ++outcome.SongsWritten;
            AddSongListItem(rec);
        }
        Services.ShowProgress(++done, files.size());
    }
    if (WorkMustStop(outcome)) return;

    std::vector<std::string> playlistFiles;
    ListFilesRecursive(audioDir, "*.m3u", false, INT32_MAX, playlistFiles);
    std::unordered_set<std::string> importedNames;
    for (const std::string& path : playlistFiles) importedNames.insert(FoldCase(FileNamePart(path)));

    // Play lists made in the program (and those whose M3U file is gone) keep
    // their ids, names and entries found among the new songs, in their order.
    const auto songIds = CataloguedSongIds();
    std::string output;
    int64_t nextEntryId = 1;
    for (const TOldPlaylist& list : oldPlaylists) {
        if (!list.FileName.empty() && importedNames.count(FoldCase(list.FileName))) continue;
        std::string script = "INSERT INTO playlistTable VALUES(" + std::to_string(list.Id) + ",'" +
                             QuoteSql(list.Name) + "','" + QuoteSql(list.FileName) + "'," +
                             (list.DirId.empty() ? std::string("4") : list.DirId) + ");\r\n";
        int64_t orderNr = 1;
        for (const std::string& entry : list.Entries) {
            if (!songIds) break;
            auto it = songIds->find(entry);
            if (it == songIds->end() || it->second < 1) continue;
            script += "INSERT INTO playsongTable VALUES(" + std::to_string(nextEntryId++) + "," +
                      std::to_string(list.Id) + "," + std::to_string(orderNr++) + "," +
                      std::to_string(it->second) + ");\r\n";
        }
        if (RunSql(script, output)) ++outcome.PlaylistsWritten;
        if (WorkMustStop(outcome)) return;
    }
    for (const std::string& playlistFile : playlistFiles) {
        ImportPlaylistFile(playlistFile, outcome);
        if (WorkMustStop(outcome)) return;
    }
}

TWorkOutcome TCatalogue::RefreshAll() {
    TBusyGuard busy(Services);
    TStatusGuard status(Services, kRefreshStatus);
    if (!workUnderWay_ && Services.FindAudioDirectory().empty()) {
        // No player: nothing is shown, and nothing can be written.
        SongList.Clear();
        TWorkOutcome outcome(TWorkKind::Refresh);
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    TWorkOutcome outcome = RunWork(TWorkKind::Refresh, [this](TWorkOutcome& o) { Refresh(o); });
    if (outcome.State != TWorkOutcome::TState::Refused) {
        RefreshPlaylists();
        ShowDiskUsage();
    }
    return outcome;
}

void TCatalogue::Refresh(TWorkOutcome& outcome) {
    PurgeMissingSongs(Runner);
    const std::vector<std::string> files = ListAudioDirectory();
    // One query for the whole folder instead of one per file: a refresh with
    // nothing changed then costs a handful of runs however many songs there are.
    const auto catalogued = CataloguedSongIds();
    // The names as they are after AddSongFile: a file it renamed keeps its new row.
    std::unordered_set<std::string> present;
    present.reserve(files.size());
    size_t done = 0;
    for (const std::string& path : files) {
        // Only the user stops a refresh: after a failed run (no MyDb yet, a full
        // disk) every file is still listed, and the work is reported failed.
        if (Services.CancelRequested()) {
            outcome.Cancel();
            return;
        }
        present.insert(
            FoldCase(FileNamePart(AddSongFileAt(path, catalogued ? &*catalogued : nullptr, &outcome))));
        Services.ShowProgress(++done, files.size());
    }

    // From the last row to the first, removing runs of rows in one change each.
    size_t row = SongList.RowCount();
    while (row > 0) {
        --row;
        if (present.count(FoldCase(SongList.SubItem(row, SubFileName)))) continue;
        size_t first = row;
        while (first > 0 && !present.count(FoldCase(SongList.SubItem(first - 1, SubFileName)))) --first;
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
    if (!RunSql("select cFileName, iSongId from songTable;\r\n", output)) return std::nullopt;
    std::unordered_map<std::string, int32_t> ids;
    for (const std::string& line : SplitSqlLines(output)) {
        // The id is the text after the last "|"; the name may hold "|" itself.
        const size_t bar = line.rfind('|');
        int32_t id = 0;
        if (bar == std::string::npos || !TryParseSqlInteger(line.substr(bar + 1), id)) continue;
        auto [it, added] = ids.emplace(line.substr(0, bar), id);
        if (!added) it->second = 0;  // several rows: no single song
    }
    return ids;
}

int32_t TCatalogue::SongRowCount(const std::string& fileName) {
    std::string output;
    if (!RunSql("select count(*) from songTable where cFileName = '" + QuoteSql(fileName) + "';\r\n", output))
        return 0;
    return SqlSingleNumber(output, 0);
}

std::string TCatalogue::AddSongFileAt(std::string songPath,
                                      const std::unordered_map<std::string, int32_t>* catalogued,
                                      TWorkOutcome* outcome) {
    const std::string givenPath = songPath;
    if (!SanitizeSongFileName(songPath)) {
        if (outcome) outcome->Skip(givenPath, "cannot strip the accents from its name");
        return givenPath;
    }
    const std::string name = FileNamePart(songPath);
    if (catalogued && SongList.ContainsFileName(name)) {
        auto it = catalogued->find(name);
        if (it != catalogued->end() && it->second > 0) return songPath;
    }
    const int32_t id = FindSongId(Runner, name);
    // A name with several rows reads as no id; it is catalogued all the same, and
    // inserting yet another row would add one more on every refresh.
    bool hasRow = id > 0;
    if (id == 0) hasRow = catalogued ? catalogued->count(name) > 0 : SongRowCount(name) > 0;
    if (hasRow && SongList.ContainsFileName(name)) return songPath;

    TBusyGuard busy(Services);
    TStatusGuard status(Services, std::string(kAddingFileStatus) + name);
    Services.ProcessPendingEvents();
    TSongInfoRec rec;
    TWorkOutcome unreported;
    if (!ReadSongForCatalogue(songPath, rec, outcome ? *outcome : unreported)) return songPath;
    if (!hasRow && InsertSongRow(rec) && outcome) ++outcome->SongsWritten;
    // A file already shown keeps its one row: without a database row to find
    // (no MyDb yet, a failed lookup) every refresh would add another.
    if (!SongList.ContainsFileName(name)) AddSongListItem(rec);
    return songPath;
}

void TCatalogue::PollAudioDirectory() {
    // Work under way: the tick is deferred to the next one, which sees the listing.
    if (Services.WorkCount > 0 || workUnderWay_) return;
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty() || !platform::DirectoryExists(audioDir)) return;
    std::string listing;
    for (const std::string& path : ListSongFiles(audioDir)) listing += path + "\r\n";
    if (!LastListing.empty() && LastListing != listing) RefreshAll();
    LastListing = listing;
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
