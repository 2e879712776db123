// Play lists: the tree rebuilt from the database, a play list written back,
// renames, deletion, and the drops that edit play lists inside the window.
#include <algorithm>
#include <set>
#include <utility>

#include "core/Catalogue.h"
#include "core/CatalogueSql.h"
#include "core/CatalogueText.h"
#include "corvutil/CorvUtil.h"
#include "corvutil/ScopeGuards.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"
#include "db/TableHelpers.h"
#include "platform/DurableFiles.h"
#include "platform/Files.h"

namespace velmora {

void TCatalogue::RefreshPlaylists() {
    // Without MyDb there are no play lists, and reading would make an empty file.
    const std::string audioDir = Services.FindAudioDirectory();
    if (audioDir.empty()) return;
    if (!platform::FileExists(DatabasePathFor(audioDir))) {
        Playlists.Clear();
        return;
    }
    TSqlBatch batch(Runner);
    std::set<std::string> expandedLabels;
    // Released last first: the status goes, the tree shows again, the busy level ends.
    TBusyGuard busy(Services);
    Playlists.LockUpdates(true);
    TScopeExit unlock([this] { Playlists.LockUpdates(false); });
    TStatusGuard status(Services, kRefreshPlaylistsStatus);

    Playlists.ForEach([&](TPlaylistNode* node) {
        if (node->Expanded()) expandedLabels.insert(node->Label());
    });

    std::string output;
    if (!RunSql(SelectPlaylistsSql(), output)) return;
    Playlists.Clear();
    const uint64_t freeCount = Playlists.FreeCount();
    for (const TSqlRow& row : ReadSqlRows(output, 2)) {
        // A play list whose id is no id the program uses cannot be edited by it.
        const std::optional<int32_t> id = row.Id(0);
        const std::string name = row.HexText(1).value_or("");
        if (!id || name.empty()) continue;
        TPlaylistNode* node = Playlists.AddTopLevel(name, *id);

        // The entries with their file names in one query per play list; an entry
        // whose song row is gone shows with an empty label, one without a song not at all.
        std::string entries;
        if (!RunSql(SelectPlaylistEntriesSql(*id), entries)) return;
        // A nested event rebuilt or pruned the tree meanwhile: the node may be
        // gone, and the tree already shows the database as that event read it;
        // it only gets back the expanded states taken before this rebuild.
        if (Playlists.FreeCount() != freeCount) break;
        for (const TSqlRow& entry : ReadSqlRows(entries, 2)) {
            if (entry.Text(0).empty()) continue;
            Playlists.AddChild(node, TrimWhite(entry.HexText(1).value_or("")));
        }
    }

    Playlists.ForEach(
        [&](TPlaylistNode* node) { Playlists.SetExpanded(node, expandedLabels.count(node->Label()) > 0); });
}

TWorkOutcome TCatalogue::RunPlaylistEdit(const TWorkBody& body) {
    TWorkOutcome outcome = RunWork(TWorkKind::PlaylistEdit, body, true);
    // An edit that was not stored (a read-only or full player, a failed run) is
    // not shown either: the tree goes back to what MyDb holds.
    if (!outcome.Done() && outcome.State != TWorkOutcome::TState::Refused) RefreshPlaylists();
    return outcome;
}

TWorkOutcome TCatalogue::SavePlaylist(TPlaylistNode* node) {
    const uint64_t nodeId = node && Playlists.Contains(node) ? node->Id() : 0;
    return RunPlaylistEdit([&](TWorkOutcome& o) { SavePlaylistNode(Playlists.Find(nodeId), o); });
}

void TCatalogue::SavePlaylistNode(TPlaylistNode* node, TWorkOutcome& outcome) {
    SavePlaylistNodes({node}, outcome);
}

bool TCatalogue::SavePlaylistNodes(const std::vector<TPlaylistNode*>& nodes, TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    std::vector<TTakenPlaylist> taken = TakePlaylists(nodes);
    if (!RewriteTakenPlaylistFiles(taken, outcome)) return false;
    WriteTakenPlaylists(taken, outcome);
    return true;
}

// Every SQL run lets events through, and one of them may rebuild the tree and
// free its nodes; so each play list is taken as it stands now and written from
// that copy, and a node is touched again only while it still exists.
std::vector<TCatalogue::TTakenPlaylist> TCatalogue::TakePlaylists(const std::vector<TPlaylistNode*>& nodes) {
    std::vector<TTakenPlaylist> taken;
    for (TPlaylistNode* node : nodes) {
        if (!node || !Playlists.Contains(node)) continue;
        if (node->Parent()) node = node->Parent();
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const TTakenPlaylist& t) { return t.NodeId == node->Id(); }))
            continue;
        TTakenPlaylist t{node->Data(), node->Id(), node->Label(), {}, {}};
        for (size_t k = 0; k < node->ChildCount(); ++k) t.Entries.push_back(node->Child(k)->Label());
        taken.push_back(std::move(t));
    }
    return taken;
}

// A play list imported from an M3U file on the player is imported again by
// every rebuild: the file takes the edit first, or nothing does.
bool TCatalogue::RewriteTakenPlaylistFiles(std::vector<TTakenPlaylist>& taken, TWorkOutcome& outcome) {
    const size_t undoMark = fileUndo_.size();
    for (TTakenPlaylist& t : taken) {
        t.File = PlaylistFilePath(static_cast<int32_t>(t.Id));
        if (t.File.empty()) continue;
        std::string reason;
        if (!RewritePlaylistFile(t.File, t.Entries, std::nullopt, reason)) {
            // The files written before this one go back: all of them or none.
            while (fileUndo_.size() > undoMark) {
                fileUndo_.back()();
                fileUndo_.pop_back();
            }
            RefusePlaylistEdit(kPlaylistFileNotWrittenText + t.File + " (" + reason + ")", &outcome);
            return false;
        }
    }
    return true;
}

void TCatalogue::WriteTakenPlaylists(std::vector<TTakenPlaylist>& taken, TWorkOutcome& outcome) {
    std::string output;
    for (TTakenPlaylist& t : taken) {
        if (t.Id == 0) {
            t.Id = NextIdOrRandom(Runner, "playlistTable", "iPlaylistId", TRandomIdFallback::Half);
            // Found again by identity: the memory of a freed node may hold a new one.
            if (TPlaylistNode* live = Playlists.Find(t.NodeId))
                Playlists.SetData(live, static_cast<int32_t>(t.Id));
            if (!RunSql(InsertPlaylistSql(t.Id, t.Label, ""), output)) continue;
        }
        if (!t.File.empty()) {
            // MyDb and the tree take the entries as the file now gives them.
            if (ImportM3uFile(t.File, static_cast<int32_t>(t.Id))) ++outcome.PlaylistsWritten;
            ShowStoredEntries(t.NodeId, static_cast<int32_t>(t.Id));
            continue;
        }
        const int64_t firstEntryId =
            NextIdOrRandom(Runner, "playsongTable", "iPlaysongId", TRandomIdFallback::Half);
        if (RunSql(ReplaceEntriesSql(t.Id, firstEntryId, t.Entries), output)) ++outcome.PlaylistsWritten;
    }
}

bool TCatalogue::BeginPlaylistRename(TPlaylistNode* node) {
    if (!node || !node->IsPlaylist()) return false;
    Playlists.RenameInProgress = true;
    return true;
}

TWorkOutcome TCatalogue::CommitPlaylistRename(TPlaylistNode* node, std::string& text) {
    Playlists.RenameInProgress = false;
    // The name as MyDb will hold it, which is what the player shows.
    text = StoredTextOf(TrimWhite(text));
    if (text.empty()) text = kNoNameLabel;
    TWorkOutcome outcome(TWorkKind::PlaylistEdit);
    if (!node || !Playlists.Contains(node)) return outcome;
    const uint64_t nodeId = node->Id();
    const int32_t playlistId = node->Data();
    // The tree shows the names MyDb holds: the one shown before is the stored one.
    const std::string stored = node->Label();
    const std::string wanted = text;
    // A play list imported from an M3U file on the player takes its name from
    // the file at every rebuild: the file is renamed (or its "#PLAYLIST:" line
    // changed) first, or the rename is refused.
    outcome = RunWork(
        TWorkKind::PlaylistEdit,
        [&](TWorkOutcome& o) {
            const std::string file = PlaylistFilePath(playlistId);
            std::string renamedFile;
            if (!file.empty() && !RenamePlaylistFile(file, wanted, renamedFile, o)) return;
            std::string output;
            const std::string sql =
                file.empty() ? RenamePlaylistSql(playlistId, wanted)
                             : RenameFilePlaylistSql(playlistId, wanted, FileNamePart(renamedFile));
            if (RunSql(sql, output)) ++o.PlaylistsWritten;
        },
        true);
    // A rename that was not stored (refused, a read-only or full player) is not shown.
    if (!outcome.Done()) text = stored.empty() ? std::string(kNoNameLabel) : stored;
    if (TPlaylistNode* live = Playlists.Find(nodeId)) Playlists.SetLabel(live, text);
    return outcome;
}

void TCatalogue::CancelPlaylistRename() {
    Playlists.RenameInProgress = false;
}

TWorkOutcome TCatalogue::PlaylistTreeKeyReleased(TEditKey key, TPlaylistNode* selected) {
    if (Playlists.RenameInProgress || (key != TEditKey::Backspace && key != TEditKey::Delete))
        return TWorkOutcome(TWorkKind::PlaylistEdit);
    return DeletePlaylistNode(selected);
}

TWorkOutcome TCatalogue::DeletePlaylistNode(TPlaylistNode* selected) {
    TWorkOutcome outcome =
        RunWork(TWorkKind::PlaylistEdit, [&](TWorkOutcome& o) { DeleteNode(selected, o); });
    if (outcome.State != TWorkOutcome::TState::Refused) RefreshPlaylists();
    return outcome;
}

void TCatalogue::DeleteNode(TPlaylistNode* selected, TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    if (!selected || !Playlists.Contains(selected)) return;
    const uint64_t selectedId = selected->Id();
    std::string output;
    if (selected->IsPlaylist()) {
        RunSql(DeletePlaylistSql(selected->Data()), output);
        selected = Playlists.Find(selectedId);
        if (!selected) {  // rebuilt while the script ran
            PurgeMissingSongs(Runner);
            return;
        }
    }
    TPlaylistNode* parent = selected->Parent();
    Playlists.Remove(selected);
    if (parent) SavePlaylistNode(parent, outcome);
    PurgeMissingSongs(Runner);
}

// --- Drag and drop inside the window ---

bool TCatalogue::TreeAcceptsDrag(TDragSource source, const TPlaylistNode* selected,
                                 const TPlaylistNode* nodeAtPoint) {
    if (source == TDragSource::SongList) return true;
    return selected != nullptr && !selected->IsPlaylist() && nodeAtPoint != nullptr;
}

std::vector<std::string> TCatalogue::SelectedFileNames(const std::vector<size_t>& selectedRows) const {
    // The rows come in the order the list shows them, which may not be the order
    // SongList keeps them in (a view that sorts for itself); a row given twice
    // counts once.
    std::vector<std::string> names;
    std::vector<bool> taken(SongList.RowCount(), false);
    for (size_t r : selectedRows) {
        if (r >= SongList.RowCount() || taken[r]) continue;
        taken[r] = true;
        names.push_back(SongList.SubItem(r, SubFileName));
    }
    return names;
}

TWorkOutcome TCatalogue::DropSelectedSongs(TDropTarget target, TPlaylistNode* nodeAtPoint,
                                           const std::vector<size_t>& selectedRows) {
    if (target == TDropTarget::PlaylistTree)
        return DropSongsOnTree(nodeAtPoint, SelectedFileNames(selectedRows));
    if (target == TDropTarget::Trash) return DeleteSongs(selectedRows);
    return TWorkOutcome(TWorkKind::PlaylistEdit);
}

TWorkOutcome TCatalogue::DropSongsOnTree(TPlaylistNode* nodeAtPoint,
                                         const std::vector<std::string>& fileNames) {
    // Found again by identity once the work runs: a freed node's memory may hold another.
    const uint64_t nodeId = nodeAtPoint && Playlists.Contains(nodeAtPoint) ? nodeAtPoint->Id() : 0;
    if (nodeAtPoint && nodeId == 0) return TWorkOutcome(TWorkKind::PlaylistEdit);
    return RunPlaylistEdit([&](TWorkOutcome& o) {
        TPlaylistNode* node = nodeId ? Playlists.Find(nodeId) : nullptr;
        if (nodeId && !node) return;
        DropSongsOnNode(node, fileNames, o);
    });
}

void TCatalogue::DropSongsOnNode(TPlaylistNode* nodeAtPoint, const std::vector<std::string>& fileNames,
                                 TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    if (nodeAtPoint && !Playlists.Contains(nodeAtPoint)) return;
    TPlaylistNode* node = nodeAtPoint ? nodeAtPoint : Playlists.AddTopLevel(kNewPlaylistLabel, 0);
    if (!node->IsPlaylist()) {
        for (const std::string& name : fileNames) Playlists.InsertBefore(node, name);
        SavePlaylistNode(node->Parent(), outcome);
    } else {
        for (const std::string& name : fileNames) Playlists.AddChild(node, name);
        SavePlaylistNode(node, outcome);
    }
}

TWorkOutcome TCatalogue::DropPlaylistNode(TDropTarget target, TPlaylistNode* dragged,
                                          TPlaylistNode* nodeAtPoint) {
    if (target == TDropTarget::Trash) return DeletePlaylistNode(dragged);
    TWorkOutcome outcome(TWorkKind::PlaylistEdit);
    if (target != TDropTarget::PlaylistTree) return outcome;
    if (!nodeAtPoint || nodeAtPoint == dragged) return outcome;
    // Only entries move inside the tree; a play list node is never accepted there.
    if (!Playlists.Contains(dragged) || !Playlists.Contains(nodeAtPoint) || dragged->IsPlaylist())
        return outcome;
    const uint64_t draggedId = dragged->Id(), targetId = nodeAtPoint->Id();
    return RunPlaylistEdit([&](TWorkOutcome& o) {
        TPlaylistNode* entry = Playlists.Find(draggedId);
        TPlaylistNode* onto = Playlists.Find(targetId);
        if (entry && onto) MovePlaylistEntry(entry, onto, o);
    });
}

void TCatalogue::MovePlaylistEntry(TPlaylistNode* dragged, TPlaylistNode* nodeAtPoint,
                                   TWorkOutcome& outcome) {
    TSqlBatch batch(Runner);
    const std::string label = dragged->Label();
    if (nodeAtPoint->IsPlaylist())
        Playlists.AddChild(nodeAtPoint, label);
    else
        Playlists.InsertBefore(nodeAtPoint, label);
    TPlaylistNode* formerPlaylist = dragged->Parent();
    // Saving lets events run, which may rebuild the tree: the target is found
    // again by its identity, never trusted as a pointer afterwards.
    const uint64_t targetId = nodeAtPoint->Id();
    Playlists.Remove(dragged);
    // Both play lists or neither: an entry moved between two M3U files is never lost.
    SavePlaylistNodes({formerPlaylist, Playlists.Find(targetId)}, outcome);
}

}  // namespace velmora
