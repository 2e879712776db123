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

// --- Scans ---

void TCatalogue::RebuildDatabase() {
    // The embedded engine keeps one connection for the whole piece of work.
    TSqlBatch batch(Runner);
    // Declared so that the way out pops the status, ends the busy level and then
    // lowers the work count.
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    TStatusGuard status(Services, kRebuildStatus);

    CreateDatabase(Runner);
    std::vector<std::string> files = ListAudioDirectory();
    SongList.Clear();
    size_t done = 0;
    for (std::string path : files) {
        TSongInfoRec rec;
        if (SanitizeSongFileName(path) && ReadSongInfo(path, rec)) {
            InsertSongRow(rec);
            AddSongListItem(rec);
        }
        Services.ShowProgress(++done, files.size());
    }
    RefreshPlaylists();

    files.clear();
    const std::string audioDir = Services.FindAudioDirectory();
    if (!audioDir.empty()) ListFilesRecursive(audioDir, "*.m3u", false, INT32_MAX, files);
    for (const std::string& playlistFile : files) ImportPlaylist(playlistFile);
}

void TCatalogue::RefreshAll() {
    TSqlBatch batch(Runner);
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    TStatusGuard status(Services, kRefreshStatus);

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
        present.insert(FoldCase(FileNamePart(AddSongFileAt(path, catalogued ? &*catalogued : nullptr))));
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

    RefreshPlaylists();
    ShowDiskUsage();
}

void TCatalogue::AddSongFile(std::string songPath) {
    AddSongFileAt(std::move(songPath));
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
                                      const std::unordered_map<std::string, int32_t>* catalogued) {
    const std::string givenPath = songPath;
    if (!SanitizeSongFileName(songPath)) return givenPath;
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
    if (!ReadSongInfo(songPath, rec)) return songPath;
    if (!hasRow) InsertSongRow(rec);
    // A file already shown keeps its one row: without a database row to find
    // (no MyDb yet, a failed lookup) every refresh would add another.
    if (!SongList.ContainsFileName(name)) AddSongListItem(rec);
    return songPath;
}

void TCatalogue::PollAudioDirectory() {
    if (Services.WorkCount > 0) return;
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
        if (audioDir.empty()) return;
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
