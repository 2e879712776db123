// M3U play list files and files dropped from outside the window.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/ID3Tags.h"
#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/M3uFile.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

namespace {

// Ends a run of an M3U entry: line ends and both path separators.
bool EndsM3uRun(char c) {
    return c == '\r' || c == '\n' || c == '/' || c == '\\';
}

// ".mp3" or ".wma", any letter case, at text[at].
bool SongExtensionAt(const std::string& text, size_t at) {
    if (at + 4 > text.size() || text[at] != '.') return false;
    const char a = AsciiLower(text[at + 1]), b = AsciiLower(text[at + 2]), c = AsciiLower(text[at + 3]);
    return (a == 'm' && b == 'p' && c == '3') || (a == 'w' && b == 'm' && c == 'a');
}

// The whole file as bytes; false (reason set) when it cannot be read. Only a
// regular file of at most 16 MB is read: a FIFO would hang the import and a
// device such as /dev/zero would grow memory without end.
bool ReadFileText(const std::string& path, std::string& text, std::string& reason) {
    if (platform::DirectoryExists(path)) {
        reason = "a folder, not a file";
        return false;
    }
    const platform::ReadFileResult result = platform::ReadRegularFile(path, platform::MaxTextFileBytes, text);
    if (result == platform::ReadFileResult::Ok) return true;
    reason = platform::ReadFileResultText(result, platform::MaxTextFileBytes, errno);
    return false;
}

// The name a song file has on the player once its accents are stripped.
std::string PlayerFileName(const std::string& path) {
    std::string name = FileNamePart(path);
    StripAccents(name);
    return name;
}

}  // namespace

// --- M3U import ---

std::vector<std::string> TCatalogue::M3uEntries(const std::string& fileText) {
    std::string text = fileText;
    // A UTF-8 byte order mark would become part of the first entry.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // Play list files written on Windows are usually Windows-1252; our names are UTF-8.
    if (!IsValidUtf8(text)) text = Windows1252ToUtf8(text);
    std::vector<std::string> entries;
    // Each run reaches from its start to the end of the last extension in it: the
    // longest match from the leftmost start, as a greedy search would find it.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        size_t matchEnd = std::string::npos;
        while (end < text.size() && !EndsM3uRun(text[end])) {
            if (SongExtensionAt(text, end)) matchEnd = end + 4;
            ++end;
        }
        if (matchEnd != std::string::npos) entries.push_back(TrimWhite(text.substr(start, matchEnd - start)));
        start = end + 1;
    }
    return entries;
}

TWorkOutcome TCatalogue::ImportPlaylist(const std::string& path) {
    return RunWork(TWorkKind::PlaylistImport, [&](TWorkOutcome& o) { ImportPlaylistFile(path, o); });
}

void TCatalogue::ImportPlaylistFile(const std::string& path, TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    // An unreadable file changes nothing: no play list is made for it, and the
    // one it has keeps its entries.
    std::string text, reason;
    if (!ReadFileText(path, text, reason)) {
        outcome.Skip(path, reason);
        return;
    }
    const std::string fileName = FileNamePart(path);
    std::string output;
    if (!RunSql(SelectPlaylistIdByFileSql(fileName), output)) return;
    int32_t existing = 0;
    if (TryParseSqlInteger(TrimSqlText(output), existing)) {
        if (ImportM3uFile(path, existing, &reason, &outcome))
            ++outcome.PlaylistsWritten;
        else
            outcome.Skip(path, reason);
        return;
    }
    const int64_t id = NextIdOrRandom(Runner, "playlistTable", "iPlaylistId", TRandomIdFallback::Whole);
    const size_t dot = fileName.rfind('.');
    std::string name = TrimControl(dot == std::string::npos ? fileName : fileName.substr(0, dot));
    // A name no file name could hold came with the file, as an export writes it.
    if (std::optional<std::string> title = M3uPlaylistTitle(text)) name = *title;
    if (!RunSql(InsertPlaylistSql(id, name, fileName), output)) return;
    if (ImportM3uFile(path, static_cast<int32_t>(id), &reason, &outcome))
        ++outcome.PlaylistsWritten;
    else
        outcome.Skip(path, reason);
}

std::optional<TPlaylistSummary> TCatalogue::PlaylistOfFile(const std::string& fileName) {
    std::string output;
    if (!RunSql(SelectPlaylistSummaryByFileSql(fileName), output)) return std::nullopt;
    const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 2);
    if (!row) return std::nullopt;
    const std::optional<int32_t> id = row->Id(0), entries = row->Int32(1);
    if (!id || !entries || *entries < 0) return std::nullopt;
    return TPlaylistSummary{*id, *entries};
}

bool TCatalogue::ImportM3uFile(const std::string& path, int32_t playlistId, std::string* reason,
                               TWorkOutcome* outcome) {
    int64_t orderNr = 1;
    std::string text, why;
    if (!ReadFileText(path, text, why)) {
        if (reason) *reason = why;
        return false;
    }
    std::string output;
    RunSql(DeleteEntriesSql(playlistId), output);
    const std::vector<std::string> entries = M3uEntries(text);
    int64_t nextId = NextIdOrRandom(Runner, "playsongTable", "iPlaysongId", TRandomIdFallback::Half);
    for (const std::string& entry : entries) {
        int32_t songId = FindSongId(Runner, entry);
        // Songs are catalogued under their names without accents; a play list
        // written before the rename still names them with theirs.
        if (songId < 1 && PlayerFileName(entry) != FileNamePart(entry))
            songId = FindSongId(Runner, PlayerFileName(entry));
        if (songId < 1) {
            if (outcome) outcome->EntriesNotFound.push_back(entry);
            continue;
        }
        if (RunSql(InsertEntrySql(nextId, playlistId, orderNr, songId), output)) {
            ++orderNr;
            if (outcome) ++outcome->EntriesWritten;
        }
        ++nextId;
    }
    return true;
}

// --- Dropped files ---

TWorkOutcome TCatalogue::ImportDroppedPaths(const std::vector<std::string>& paths, TPlaylistNode* playlist,
                                            const std::optional<TConvertSettings>& convert) {
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    // Without a player there is nowhere to copy to, and nothing may be written elsewhere.
    if (!workUnderWay_ && Services.FindAudioDirectory().empty()) {
        Services.ShowNotice(kDropWithoutPlayerText);
        TWorkOutcome outcome(TWorkKind::Drop);
        outcome.Fail(kNoAudioDirectoryText);
        return outcome;
    }
    if (playlist && (!Playlists.Contains(playlist) || !playlist->IsPlaylist())) playlist = nullptr;
    // An M3U file among the dropped paths rebuilds the tree: the play list is
    // found again by its node's identity, else by its id, or by its label while
    // it has none; its pointer is never trusted after events ran.
    const uint64_t playlistNodeId = playlist ? playlist->Id() : 0;
    const int32_t playlistId = playlist ? playlist->Data() : 0;
    const std::string playlistLabel = playlist ? playlist->Label() : std::string();
    bool cancelled = false;
    const TConvertSettings convertSettings = convert ? *convert : ReadConvertSettings();
    TWorkOutcome outcome = RunWork(TWorkKind::Drop, [&](TWorkOutcome& o) {
        std::vector<std::string> copied;
        cancelled = CopyDroppedFiles(paths, convertSettings, o, playlist ? &copied : nullptr);
        if (cancelled || !playlist || copied.empty()) return;
        TPlaylistNode* target = Playlists.Find(playlistNodeId);
        for (size_t i = 0; !target && i < Playlists.TopLevelCount(); ++i) {
            TPlaylistNode* node = Playlists.TopLevel(i);
            if (playlistId > 0 ? node->Data() == playlistId : node->Label() == playlistLabel) target = node;
        }
        if (target) DropSongsOnNode(target, copied, o);
    });
    // Marked only now: a cancelled work is undone, and a cancelled copy keeps
    // the songs it copied, catalogued.
    if (cancelled) outcome.Cancel();
    return outcome;
}

}  // namespace velmora
