// The rebuild: MyDb made anew in a file beside it from the song files, the
// play lists of the old catalogue carried over and the M3U files imported, in
// three steps; the new file replaces MyDb only when all of it went well.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <unordered_set>
#include <utility>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "core/CatalogueWork.h"
#include "corvutil/CorvUtil.h"
#include "corvutil/ScopeGuards.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/SqlWork.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace velmora {

// --- The rebuild ---

TWorkOutcome TCatalogue::RebuildDatabase() {
    TWorkOutcome outcome(TWorkKind::Rebuild);
    if (workUnderWay_) {
        outcome.Refuse(kWorkUnderWayText);
        return outcome;
    }
    TScopedFlag underWay(workUnderWay_);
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
    std::vector<TSongRow> shownBefore;
    shownBefore.reserve(SongList.RowCount());
    for (size_t r = 0; r < SongList.RowCount(); ++r) shownBefore.push_back(SongList.HeldRow(r));
    RebuildIntoNewFile(outcome);
    if (!outcome.Done() && !outcome.DatabaseReplaced) {
        SongList.Clear();
        for (TSongRow& row : shownBefore) SongList.Append(std::move(row));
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

// The rebuild written into a new file that takes MyDb's place only once it is
// whole, and the record of the song files' stamps that goes with it.
void TCatalogue::RebuildIntoNewFile(TWorkOutcome& outcome) {
    TSqlWork sqlWork(Runner);
    // Every row is written anew: the record starts empty, and replaces the
    // old one only with the new catalogue.
    TPlayerFileStamps stamps(Services.FindAudioDirectory());
    stamps.Clear();
    TScopedPointer<TPlayerFileStamps> usingStamps(stamps_, &stamps);
    if (!sqlWork.BeginRebuild()) {
        NoteWorkNotStarted(sqlWork, outcome);
        return;
    }
    Rebuild(sqlWork, outcome);
    if (outcome.State != TWorkOutcome::TState::Done) {
        sqlWork.Abandon();
        return;
    }
    if (sqlWork.Finish()) {
        stamps.Save();
        return;
    }
    outcome.DatabaseReplaced = sqlWork.Replaced();
    outcome.Fail(outcome.DatabaseReplaced
                     ? "the new catalogue is in place, but writing it to the disk could not "
                       "be confirmed (" +
                           sqlWork.FailureText() + ")"
                     : WorkFailureCause(sqlWork));
}

void TCatalogue::Rebuild(TSqlWork& sqlWork, TWorkOutcome& outcome) {
    const std::string audioDir = Services.FindAudioDirectory();
    std::vector<TOldPlaylist> oldPlaylists;
    if (!ReadOldPlaylists(audioDir, oldPlaylists, outcome)) return;
    if (!CatalogueAllSongFiles(sqlWork, audioDir, outcome)) return;
    if (!CarryOverAndImportPlaylists(audioDir, oldPlaylists, outcome)) return;
    // Counted in the new file before it replaces MyDb: a shell that printed
    // nothing (killed, or no sqlite3 at all) must not put a file in place that
    // nobody could read.
    CountCatalogue(outcome);
    RequireCounts(outcome, kUncountedText, Runner.LastError());
}

bool TCatalogue::ReadOldPlaylists(const std::string& audioDir, std::vector<TOldPlaylist>& oldPlaylists,
                                  TWorkOutcome& outcome) {
    // The play lists of the old catalogue, when it can be read, to carry over.
    if (!platform::FileExists(DatabasePathFor(audioDir))) return true;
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
        return false;
    }
    return true;
}

bool TCatalogue::CatalogueAllSongFiles(TSqlWork& sqlWork, const std::string& audioDir,
                                       TWorkOutcome& outcome) {
    // Listed before anything is replaced: a catalogue of part of the folder would
    // drop the songs left out and their play list entries.
    std::vector<std::string> files, notFiles;
    if (!ListSongFiles(audioDir, files, nullptr, &notFiles)) {
        outcome.Fail(ListingFailureText(audioDir, errno));
        return false;
    }
    for (const std::string& path : notFiles) outcome.Skip(path, kNotRegularFileText);
    if (!sqlWork.StartNewDatabase()) {
        outcome.Fail(WorkFailureCause(sqlWork));
        return false;
    }
    SongList.Clear();
    size_t done = 0;
    for (std::string path : files) {
        if (WorkMustStop(outcome)) return false;
        TSongInfoRec rec;
        if (TakeSongName(path, outcome) && ReadSongOrSkip(path, rec, outcome)) {
            std::string refused;
            if (InsertSongRow(rec, &refused)) {
                ++outcome.SongsWritten;
                NoteRowWritten(rec.cFileName);
                AddSongListItem(rec);
            } else if (!refused.empty()) {
                outcome.Skip(path, kTagsCannotBeStored + refused);
            }
        }
        Services.ShowProgress(++done, files.size());
    }
    return !WorkMustStop(outcome);
}

bool TCatalogue::ListPlaylistFilesToImport(const std::string& audioDir, std::vector<std::string>& readable,
                                           TWorkOutcome& outcome) {
    {
        // Only regular files are imported; anything else of that name is named.
        std::vector<platform::DirEntry> entries;
        platform::ListDirectory(AppendBackslash(audioDir), "*.m3u", entries);
        for (const platform::DirEntry& entry : entries)
            if (entry.Kind != platform::EntryKind::File)
                outcome.Skip(AppendBackslash(audioDir) + entry.Name, kNotRegularFileText);
    }
    std::vector<std::string> playlistFiles;
    if (!ListFilesRecursive(audioDir, "*.m3u", false, INT32_MAX, playlistFiles)) {
        outcome.Fail("the play list files in " + audioDir + " could not be listed whole (" +
                     platform::ErrorText(errno) + ")");
        return false;
    }
    // Ids in name order, as the songs'.
    std::sort(playlistFiles.begin(), playlistFiles.end());
    // An M3U file that cannot be read is not imported: the play list it made
    // before keeps its ids, name and entries (carried over), and the file is
    // named.
    for (const std::string& path : playlistFiles) {
        std::string text;
        const platform::ReadFileResult read =
            platform::ReadRegularFile(path, platform::MaxTextFileBytes, text);
        if (read != platform::ReadFileResult::Ok) {
            outcome.Skip(path, platform::ReadFileResultText(read, platform::MaxTextFileBytes, errno) +
                                   "; its play list is kept as it was");
            continue;
        }
        readable.push_back(path);
    }
    return true;
}

bool TCatalogue::CarryOverAndImportPlaylists(const std::string& audioDir,
                                             const std::vector<TOldPlaylist>& oldPlaylists,
                                             TWorkOutcome& outcome) {
    std::vector<std::string> playlistFiles;
    if (!ListPlaylistFilesToImport(audioDir, playlistFiles, outcome)) return false;
    std::unordered_set<std::string> importedNames;
    for (const std::string& path : playlistFiles) importedNames.insert(FoldCase(FileNamePart(path)));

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
        if (WorkMustStop(outcome)) return false;
    }
    for (const std::string& playlistFile : playlistFiles) {
        ImportPlaylistFile(playlistFile, outcome);
        if (WorkMustStop(outcome)) return false;
    }
    return true;
}

}  // namespace velmora
