// Play lists as M3U files: exports, and the files on the player that play
// lists were imported from, kept in step with their edits.
#include <cerrno>
#include <climits>
#include <set>
#include <unordered_map>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/CopyToPlayer.h"
#include "core/M3uFile.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/TableHelpers.h"
#include "platform/DurableFiles.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace velmora {

namespace {

// The catalogued song an M3U entry names, as the import finds it: by its file
// name ("\\" separates folders too), or by the name it has on the player once
// its accents are stripped. "" when it names none.
std::string CataloguedNameOf(const std::string& entry,
                             const std::optional<std::unordered_map<std::string, int32_t>>& songIds) {
    // With no song map there is nothing to look a name up in, so every entry counts as naming no
    // catalogued song.
    if (!songIds) return {};
    // Both separators are searched, so "Music\\a.mp3" and "Music/a.mp3" both give "a.mp3"; an
    // entry with neither separator is taken whole.
    const size_t separator = entry.find_last_of("/\\");
    std::string name = separator == std::string::npos ? entry : entry.substr(separator + 1);
    auto it = songIds->find(name);
    // A key whose id is below 1 counts the same as a missing key, so the accent-stripped name
    // still gets its try.
    if (it == songIds->end() || it->second < 1) {
        StripAccents(name);
        it = songIds->find(name);
    }
    // The map's own key is returned rather than the entry, so callers get the catalogued spelling;
    // "" when the stripped name also misses or maps to an id below 1.
    return it != songIds->end() && it->second > 0 ? it->first : std::string();
}

}  // namespace

// A set Cause means the export never started, so it is reported alone; otherwise only the first
// failure and the first missing name are added, without counts of the rest.
std::string ExportOutcomeText(const TExportOutcome& outcome, const std::string& where) {
    if (!outcome.Cause.empty()) return "Nothing was exported: " + outcome.Cause;
    const size_t n = outcome.Written.size();
    std::string text =
        "Exported " + std::to_string(n) + (n == 1 ? " play list to " : " play lists to ") + where;
    if (!outcome.Failed.empty())
        text += "; not written: " + outcome.Failed.front().Path + " (" + outcome.Failed.front().Reason + ")";
    if (!outcome.NotFound.empty()) text += "; no such play list: " + outcome.NotFound.front();
    return text;
}

// Reads every play list with one query and all their entries with a second, then joins them in
// memory by id; nullopt, with cause set, when there is no player, no database file or either query
// fails.
std::optional<std::vector<TCatalogue::TExportList>> TCatalogue::ReadPlaylistsForExport(std::string& cause) {
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) {
        cause = kNoAudioDirectoryText;
        return std::nullopt;
    }
    if (!platform::FileExists(DatabasePathFor(audioDir))) {
        cause = kNoDatabaseText;
        return std::nullopt;
    }
    TSqlBatch batch(Runner);
    std::string output;
    if (!RunSql(SelectPlaylistsForExportSql(), output)) {
        cause = "the play lists could not be read from the player's database";
        return std::nullopt;
    }
    std::vector<TExportList> lists;
    std::unordered_map<int32_t, size_t> byId;
    // Rows without an id or a readable name are skipped; byId records each list's index so that
    // entry rows can be appended to the right list.
    for (const TSqlRow& row : ReadSqlRows(output, 2)) {
        const std::optional<int32_t> id = row.Int32(0);
        std::optional<std::string> name = row.HexText(1);
        if (!id || !name) continue;
        byId[*id] = lists.size();
        lists.push_back({*id, std::move(*name), {}});
    }
    if (!RunSql(SelectExportEntriesSql(), output)) {
        cause = "the play list entries could not be read from the player's database";
        return std::nullopt;
    }
    // Entry rows hold the list id, seconds, file name, title and artist in that order; rows of
    // unknown lists or with an empty file name are dropped, and songs keep the order the query
    // returns them in.
    for (const TSqlRow& row : ReadSqlRows(output, 5)) {
        const std::optional<int32_t> id = row.Int32(0);
        const std::optional<std::string> fileName = row.HexText(2);
        if (!id || !fileName || fileName->empty()) continue;
        auto it = byId.find(*id);
        if (it == byId.end()) continue;
        TM3uSong song;
        // Each song gets a full path under the audio directory, joined with "/".
        song.Path = audioDir + "/" + *fileName;
        // Missing or unreadable seconds become -1, and a missing title or artist becomes "".
        song.Seconds = row.Integer(1, INT64_MIN, INT64_MAX).value_or(-1);
        song.Title = row.HexText(3).value_or("");
        song.Artist = row.HexText(4).value_or("");
        lists[it->second].Songs.push_back(std::move(song));
    }
    return lists;
}

// Every failure goes into outcome.Failed with its path rather than ending the export, so the
// remaining lists still get written.
void TCatalogue::WriteExportFile(const TExportList& list, const std::string& path, TM3uEncoding encoding,
                                 TExportOutcome& outcome) {
    std::string bytes, reason;
    // The text is built first, so a list the M3U writer refuses is reported with that reason even
    // when the path is a folder.
    if (!M3uFileText(list.Name, FileNamePart(path), list.Songs, FolderPart(path), encoding, bytes, reason)) {
        outcome.Failed.push_back({path, reason});
        return;
    }
    // A path that names a folder gets its own plain reason instead of a system error text.
    if (platform::DirectoryExists(path)) {
        outcome.Failed.push_back({path, "a folder, not a file"});
        return;
    }
    // errno is read straight after the failed write, before any other call can change it.
    if (!platform::WriteFileWhole(path, bytes)) {
        outcome.Failed.push_back({path, platform::ErrorText(errno)});
        return;
    }
    outcome.Written.push_back(path);
}

// With no names every list is exported; otherwise each list whose name matches is exported once,
// and each name matching no list is reported in NotFound.
TExportOutcome TCatalogue::ExportPlaylists(const std::string& folder, TM3uEncoding encoding,
                                           const std::vector<std::string>& names) {
    TExportOutcome outcome;
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    if (!platform::DirectoryExists(folder)) {
        outcome.Cause = "no such folder: " + folder;
        return outcome;
    }
    std::optional<std::vector<TExportList>> lists = ReadPlaylistsForExport(outcome.Cause);
    if (!lists) return outcome;
    std::vector<const TExportList*> chosen;
    if (names.empty()) {
        for (const TExportList& list : *lists) chosen.push_back(&list);
    } else {
        for (const std::string& name : names) {
            bool found = false;
            // Every list with a matching name is chosen, not just the first; the pointer check
            // keeps a name given twice from choosing a list twice.
            for (const TExportList& list : *lists) {
                if (list.Name != name) continue;
                found = true;
                bool already = false;
                for (const TExportList* c : chosen) already = already || c == &list;
                if (!already) chosen.push_back(&list);
            }
            if (!found) outcome.NotFound.push_back(name);
        }
    }
    // File names compared as the player's file system does: without letter case.
    std::set<std::string> used;
    // Trailing slashes are trimmed so joined paths never hold "//"; "/out//" becomes "/out", and a
    // lone "/" is kept.
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    size_t done = 0;
    for (const TExportList* list : chosen) {
        const std::string fileName = M3uFileNameOf(list->Name, encoding);
        const std::string ext = encoding == TM3uEncoding::Utf8 ? kM3u8Extension : kM3uExtension;
        // The stem is the file name less the extension's length, so a numbered suffix can go
        // before the extension.
        const std::string stem = fileName.substr(0, fileName.size() - std::string(ext).size());
        std::string candidate = fileName;
        // Clashing names get " (2)", " (3)" and so on: two lists whose file names fold to the same
        // text are written as the name and the name with " (2)" before the extension.
        for (int n = 2; used.count(FoldCase(candidate)); ++n)
            candidate = stem + " (" + std::to_string(n) + ")" + ext;
        used.insert(FoldCase(candidate));
        TStatusGuard status(Services, kExportingPlaylistStatus + list->Name);
        WriteExportFile(*list, base + "/" + candidate, encoding, outcome);
        // Progress advances after each list whether or not its file was written.
        Services.ShowProgress(++done, chosen.size());
    }
    return outcome;
}

// Writes one list, chosen by id, to the exact path given, with no clash renaming; an unknown id
// goes into NotFound as its number.
TExportOutcome TCatalogue::ExportPlaylist(int32_t playlistId, const std::string& path,
                                          TM3uEncoding encoding) {
    TExportOutcome outcome;
    TWorkGuard work(Services);
    TBusyGuard busy(Services);
    std::optional<std::vector<TExportList>> lists = ReadPlaylistsForExport(outcome.Cause);
    if (!lists) return outcome;
    for (const TExportList& list : *lists) {
        if (list.Id != playlistId) continue;
        WriteExportFile(list, path, encoding, outcome);
        return outcome;
    }
    outcome.NotFound.push_back(std::to_string(playlistId));
    return outcome;
}

// --- The files of play lists imported from the player ---

std::string TCatalogue::PlaylistFilePath(int32_t playlistId) {
    std::string output;
    // Id 0 or a failed query gives "", the same answer as a play list that has no file.
    if (playlistId == 0 || !RunSql(SelectPlaylistFileSql(playlistId), output)) return {};
    const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 1);
    const std::string fileName = row ? row->HexText(0).value_or("") : std::string();
    if (fileName.empty()) return {};
    const std::string audioDir = Services.FindAudioDirectory();
    // Only the files a rebuild imports: "*.m3u" directly in the audio directory,
    // names compared without letter case.
    if (audioDir.empty() || !platform::WildcardMatch("*.m3u", fileName)) return {};
    const std::string direct = audioDir + "/" + fileName;
    // The direct path is tried first; only when it is missing is the tree searched, and the first
    // file whose name folds equal wins, covering a letter-case difference or a file in a
    // subfolder.
    if (platform::FileExists(direct)) return direct;
    std::vector<std::string> files;
    ListFilesRecursive(audioDir, "*.m3u", false, INT32_MAX, files);
    for (const std::string& file : files)
        if (FoldCase(FileNamePart(file)) == FoldCase(fileName)) return file;
    return {};
}

// Reads the file, lets RewriteM3uText produce the new text, and writes only when the text changed,
// pushing an undo that restores the old bytes.
bool TCatalogue::RewritePlaylistFile(const std::string& path,
                                     const std::optional<std::vector<std::string>>& entries,
                                     const std::optional<std::string>& title, std::string& reason) {
    std::string oldBytes;
    const platform::ReadFileResult read =
        platform::ReadRegularFile(path, platform::MaxTextFileBytes, oldBytes);
    if (read != platform::ReadFileResult::Ok) {
        reason = platform::ReadFileResultText(read, platform::MaxTextFileBytes, errno);
        return false;
    }
    TM3uRewrite edit;
    edit.Entries = entries;
    edit.Title = title;
    // An entry names a song as the import finds it: by its file name, or by the
    // name the song has on the player once its accents are stripped.
    const auto songIds = CataloguedSongIds();
    // Both callbacks capture songIds and this by reference, so they are valid only while
    // RewriteM3uText runs.
    edit.Resolve = [&](const std::string& entry) { return CataloguedNameOf(entry, songIds); };
    // A failed query or a missing row leaves the song with only its path filled in by this
    // callback.
    edit.SongOf = [&](const std::string& fileName) {
        TM3uSong song;
        song.Path = fileName;
        std::string output;
        if (!RunSql(SelectSongInfoSql(fileName), output)) return song;
        const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 3);
        if (!row) return song;
        song.Seconds = row->Integer(0, INT64_MIN, INT64_MAX).value_or(-1);
        song.Title = row->HexText(1).value_or("");
        song.Artist = row->HexText(2).value_or("");
        return song;
    };
    std::string bytes;
    if (!RewriteM3uText(oldBytes, FileNamePart(path), edit, bytes, reason)) return false;
    // Unchanged text is not written, so no undo is pushed for it.
    if (bytes == oldBytes) return true;
    if (!platform::WriteFileWhole(path, bytes)) {
        reason = platform::ErrorText(errno);
        return false;
    }
    // The undo copies the path and the old bytes, so it can run after this call has returned.
    fileUndo_.push_back([path, oldBytes] { platform::WriteFileWhole(path, oldBytes); });
    return true;
}

// A name that can go into the file name renames the file, otherwise it goes into the title line;
// each refusal is both recorded in the outcome and shown as a notice.
bool TCatalogue::RenamePlaylistFile(const std::string& path, const std::string& name,
                                    std::string& renamedPath, TWorkOutcome& outcome) {
    auto refuse = [&](const std::string& text) {
        outcome.Fail(text);
        Services.ShowNotice(text);
        return false;
    };
    std::string oldBytes;
    const platform::ReadFileResult read =
        platform::ReadRegularFile(path, platform::MaxTextFileBytes, oldBytes);
    if (read != platform::ReadFileResult::Ok)
        return refuse(kPlaylistFileNotWrittenText + path + " (" +
                      platform::ReadFileResultText(read, platform::MaxTextFileBytes, errno) + ")");
    std::string reason;
    // A name no file name can hold goes into the file's "#PLAYLIST:" line.
    if (M3uPlaylistTitle(oldBytes) || !IsPlainFileName(name)) {
        renamedPath = path;
        if (RewritePlaylistFile(path, std::nullopt, name, reason)) return true;
        return refuse(kPlaylistFileNotWrittenText + path + " (" + reason + ")");
    }
    // The play list is named after its file: the file takes the new name, with
    // its extension as it was written.
    const std::string oldName = FileNamePart(path);
    const size_t dot = oldName.rfind('.');
    // The old extension keeps its letter case: "Old.M3U" renamed to "New" becomes "New.M3U"; a
    // file with no dot gets kM3uExtension.
    const std::string newName =
        name + (dot == std::string::npos ? std::string(kM3uExtension) : oldName.substr(dot));
    renamedPath = FolderPart(path) + "/" + newName;
    // An unchanged name needs no rename, yet renamedPath is still set for the caller.
    if (newName == oldName) return true;
    // Another play list file of that name, in any letter case, would be imported beside this one.
    std::vector<std::string> files;
    ListFilesRecursive(FolderPart(path), "*.m3u", false, INT32_MAX, files);
    for (const std::string& other : files) {
        // The file itself is skipped by its exact name; any other file whose folded name equals
        // the new name blocks the rename.
        if (FileNamePart(other) == oldName || FoldCase(FileNamePart(other)) != FoldCase(newName)) continue;
        return refuse(kPlaylistFileNameTakenText + FileNamePart(other) + ".");
    }
    // Only the letter case changes: the same file, so renaming over it loses nothing.
    const bool caseOnly = FoldCase(newName) == FoldCase(oldName);
    // A no-replace rename would find the file itself as its target on a file system that ignores
    // letter case.
    const bool renamed =
        caseOnly ? platform::ReplaceFile(path, renamedPath) : platform::RenameNoReplace(path, renamedPath);
    if (!renamed) return refuse(kPlaylistFileNotWrittenText + path + " (" + platform::ErrorText(errno) + ")");
    // The folder is synced so the rename itself is written to the disk.
    platform::SyncDirectory(FolderPart(path));
    // The undo moves the file back over its old name, which also covers a change of letter case
    // only.
    fileUndo_.push_back([path, movedTo = renamedPath] {
        platform::ReplaceFile(movedTo, path);
        platform::SyncDirectory(FolderPart(path));
    });
    return true;
}

// --- Play lists of M3U files from this computer ---

void TCatalogue::SavePlaylistFromComputer(const TPlannedPlaylistFile& list,
                                          const std::vector<std::string>& songs, TWorkOutcome& outcome) {
    // Resolves the entries, finds the play list made from this file name or creates it, then
    // replaces its songs through the tree.
    TSqlBatch batch(Runner);
    const auto songIds = CataloguedSongIds();
    std::vector<std::string> names;
    for (size_t k = 0; k < list.Entries.size(); ++k) {
        // A song name given by the caller wins; an empty or missing one falls back to resolving
        // the entry text, so with three entries and one song, entries 1 and 2 are resolved.
        std::string name = k < songs.size() ? songs[k] : std::string();
        if (name.empty()) name = CataloguedNameOf(list.Entries[k].Text, songIds);
        if (name.empty())
            outcome.EntriesNotFound.push_back(list.Entries[k].Text);
        else
            names.push_back(name);
    }
    // The play list made from a file of this name before, as the import finds it.
    const std::string fileName = FileNamePart(list.Path);
    std::string output;
    if (!RunSql(SelectPlaylistIdByFileSql(fileName), output)) return;
    const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 1);
    // A missing or unreadable id gives 0, and a new play list is created.
    int32_t id = row ? row->Id(0).value_or(0) : 0;
    if (id == 0) {
        const size_t dot = fileName.rfind('.');
        // The name is the file name without its extension, unless the file can be read and has a
        // title line.
        std::string name = TrimControl(dot == std::string::npos ? fileName : fileName.substr(0, dot)), bytes;
        if (platform::ReadRegularFile(list.Path, platform::MaxTextFileBytes, bytes) ==
            platform::ReadFileResult::Ok)
            if (std::optional<std::string> title = M3uPlaylistTitle(bytes)) name = *title;
        id = static_cast<int32_t>(
            NextIdOrRandom(Runner, "playlistTable", "iPlaylistId", TRandomIdFallback::Whole));
        if (!RunSql(InsertPlaylistSql(id, name, fileName), output)) return;
    }
    // Saved through the tree, so that a play list kept in an M3U file on the
    // player has its file written too.
    RefreshPlaylists();
    TPlaylistNode* node = nullptr;
    for (size_t i = 0; !node && i < Playlists.TopLevelCount(); ++i)
        if (Playlists.TopLevel(i)->Data() == id) node = Playlists.TopLevel(i);
    if (!node) return;
    while (node->ChildCount() > 0) Playlists.Remove(node->Child(node->ChildCount() - 1));
    for (const std::string& name : names) Playlists.AddChild(node, name);
    SavePlaylistNode(node, outcome);
}

// The failure is recorded only when an outcome is given, but the notice is always shown and the
// tree always re-read.
void TCatalogue::RefusePlaylistEdit(const std::string& text, TWorkOutcome* outcome) {
    if (outcome) outcome->Fail(text);
    Services.ShowNotice(text);
    RefreshPlaylists();
}

// Makes a node show the entries stored for its play list; it is found by nodeId after the query
// runs, and rebuilt only when its labels differ.
void TCatalogue::ShowStoredEntries(uint64_t nodeId, int32_t playlistId) {
    std::string output;
    if (!RunSql(SelectPlaylistEntriesSql(playlistId), output)) return;
    std::vector<std::string> stored;
    // As RefreshPlaylists reads them.
    for (const TSqlRow& entry : ReadSqlRows(output, 2)) {
        // Rows whose first column is empty are skipped.
        if (entry.Text(0).empty()) continue;
        stored.push_back(TrimWhite(entry.HexText(1).value_or("")));
    }
    TPlaylistNode* node = Playlists.Find(nodeId);
    if (!node) return;
    std::vector<std::string> shown;
    for (size_t k = 0; k < node->ChildCount(); ++k) shown.push_back(node->Child(k)->Label());
    // Equal labels leave the node untouched, so no children are removed and added again.
    if (shown == stored) return;
    while (node->ChildCount() > 0) Playlists.Remove(node->Child(node->ChildCount() - 1));
    for (const std::string& label : stored) Playlists.AddChild(node, label);
}

}  // namespace velmora
