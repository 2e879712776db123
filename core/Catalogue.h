// The catalogue: everything the main window decides, without a window. It keeps
// the song list and the play list tree in step with the song files in the
// player's audio directory and with the player's database MyDb, and reaches the
// window only through TCatalogueHost (status stack, busy cursor, work count,
// pending events, the audio directory, notices, disk usage and progress).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ConvertSettings.h"
#include "core/M3uFile.h"
#include "core/PlayerState.h"
#include "core/PlaylistTree.h"
#include "core/SongInfo.h"
#include "core/SongListModel.h"
#include "core/WorkOutcome.h"
#include "corvutil/CatalogueHost.h"
#include "corvutil/SongFolder.h"
#include "db/SqlRunner.h"

namespace velmora {

// Where a drag from the song list or the play list tree ended.
enum class TDropTarget { None, PlaylistTree, Trash };
// Where a drag over the play list tree comes from.
enum class TDragSource { SongList, PlaylistTree, Other };

// The keys that act on the song list and the play list tree; the window maps
// its own key codes onto these.
enum class TEditKey { Other, Backspace, Delete };
// The mark a column header shows for the song list's sort order.
enum class TSortMark { None, Ascending, Descending };

// Status texts and fixed labels.
inline constexpr const char* kRebuildStatus = "Rebuilding Velmora Database.";
inline constexpr const char* kRefreshStatus = "Updating MP3 player.";
// The folder monitor lists a folder whose time has not moved only every this
// many ticks (a tag edited in place moves no folder time).
inline constexpr int kMonitorTicksPerSweep = 60;
inline constexpr const char* kAddingFileStatus = "Adding file:";
inline constexpr const char* kRefreshPlaylistsStatus = "Refreshing playlists";
inline constexpr const char* kCopyingFileStatus = "Copying file ";
inline constexpr const char* kImportingPlaylistStatus = "importing play list ";
inline constexpr const char* kPlanningCopyStatus = "Looking at the dropped files";
inline constexpr const char* kExportingPlaylistStatus = "Exporting play list ";
inline constexpr const char* kNewPlaylistLabel = "New play list";
inline constexpr const char* kNoNameLabel = "No Name";
inline constexpr const char* kNoArtist = "~No Artist";
inline constexpr const char* kNoAlbum = "~No Album";
inline constexpr const char* kNoGenre = "~No Genre";
// Why a song file is passed over whose name (accents stripped) MyDb cannot hold
// exactly: a character that Windows-1252, the character set of MyDb and the
// player, lacks, or a line break (CR LF) that a script would turn into LF.
inline constexpr const char* kNameOutsideCodePage =
    "cannot write its name exactly in MyDb (a character outside Windows-1252, the player's character "
    "set, or a CR LF line break); rename the file";
// Why a song is passed over whose row the database refused (followed by the
// engine's reason); the other songs are catalogued.
inline constexpr const char* kTagsCannotBeStored = "its tags cannot be stored: ";
// The notice when a play list edit is refused because the play list's M3U
// file on the player could not be written: before the file's path and the reason.
inline constexpr const char* kPlaylistFileNotWrittenText =
    "The play list was not changed, because its file on the player could not be written: ";
// The notice when a renamed play list's file cannot take the new name.
inline constexpr const char* kPlaylistFileNameTakenText =
    "The play list was not renamed: the player already has a play list file named ";
// The notice after a drop that found no audio directory to copy into.
inline constexpr const char* kDropWithoutPlayerText = "No audio directory found.  Nothing was copied.";

// The size in bytes of the file at path; -1 when there is none.
int64_t FileSizeByName(const std::string& path);

// "Player " + used percentage + "% Full. " + free megabytes (10^6 bytes) + " Megs
// Remaining", both rounded half to even; a query that failed passes -1. No text
// when the size makes no percentage (0).
std::optional<std::string> DiskUsageText(int64_t freeBytes, int64_t totalBytes);

// Why a song or M3U file that is no regular file is passed over.
inline constexpr const char* kNotRegularFileText =
    "not a regular file (a folder, a FIFO, a device or a link that leads nowhere)";

// A play list made from an M3U file: its id and how many entries it has.
struct TPlaylistSummary {
    int32_t Id = 0;
    int32_t Entries = 0;
};

// What an export of play lists to M3U files did.
struct TExportOutcome {
    // The files written, full paths, in the order of the play lists.
    std::vector<std::string> Written;
    // Play lists that were not written: the file and why.
    std::vector<TFileProblem> Failed;
    // Names asked for that no play list has.
    std::vector<std::string> NotFound;
    // Why nothing could be exported (MyDb could not be read); "" otherwise.
    std::string Cause;
    bool Complete() const { return Cause.empty() && Failed.empty() && NotFound.empty(); }
};

// What an export did, in one line for a status bar: "Exported 2 play lists to
// WHERE", and the first file not written or name not found with its reason.
std::string ExportOutcomeText(const TExportOutcome& outcome, const std::string& where);

// The text of a failed listing of folder, for a work outcome.
std::string ListingFailureText(const std::string& folder, int errorNumber);

// The song list row of a record: texts as they are, numbers in decimal, the bit
// rate in kbit/s and the size in kilobytes (both rounded toward 0).
TSongListRow SongListRowOf(const TSongInfoRec& rec);

struct TPlannedPlaylistFile;
struct TPlannedSong;

class TCatalogue {
  public:
    // Runs SQL through the engine configured now (store value or override).
    explicit TCatalogue(TCatalogueHost& services);
    TCatalogue(TCatalogueHost& services, TSqlEngineKind engine);
    // Runs SQL through the given engine (an instrumented one, say).
    TCatalogue(TCatalogueHost& services, std::unique_ptr<TSqlEngine> engine);
    TCatalogue(const TCatalogue&) = delete;
    TCatalogue& operator=(const TCatalogue&) = delete;

    TCatalogueHost& Services;
    TSqlRunner Runner;
    TSongListModel SongList;
    TPlaylistTree Playlists;
    // The directory monitor's last listing; "" until the first tick that finds songs.
    std::string LastListing;
    // Sort column counted from 1 (2 = "File Name"), negative for descending, 0 when never sorted.
    int32_t SortColumn = 0;

    // --- One song file ---

    // Gives the file (never its folders) the name the player shows (PlayerFileNameOf:
    // accents stripped, other scripts in Latin), numbered when taken, never replacing
    // a file. path becomes the new path. False (errno set) when the rename failed.
    bool SanitizeSongFileName(std::string& path);
    // Fills rec from the file's tags and technical data (ReadSongFile) and
    // resolves the artist, album and genre ids (adding names that are new). False
    // when there is no file, when an MP3 file cannot be opened (openFailure, when
    // given, gets the reason), or for a WMA file whose header could not be read or
    // is implausible (rec is filled all the same).
    // existenceChecked: the caller has just found a file at path that is no
    // folder, which saves asking again.
    bool ReadSongRecord(const std::string& path, TSongInfoRec& rec, bool existenceChecked = false,
                        std::optional<std::string>* openFailure = nullptr);
    // Adds rec's row to songTable with the next free iSongId. With rowFailure,
    // a row that the database refuses by itself (its texts, a constraint) is
    // answered there and does not fail the work under way.
    bool InsertSongRow(const TSongInfoRec& rec, std::string* rowFailure = nullptr);
    // Appends rec as a row of the song list.
    void AddSongListItem(const TSongInfoRec& rec);

    // --- Scans ---

    // Rebuilds MyDb from scratch in a new file beside it: every song file read,
    // inserted and listed, the play lists of the old catalogue carried over
    // (entries matched by file name, in their order), the "*.m3u" files imported;
    // then the new file replaces MyDb. On any failure or cancel MyDb stays as it
    // was. The tree shows the play lists of MyDb afterwards.
    TWorkOutcome RebuildDatabase();
    // Brings the database, the song list, the play list tree and the disk usage up
    // to date with the song files, in one piece of work.
    TWorkOutcome RefreshAll();
    // Catalogues one file unless it is already in songTable and in the song list.
    TWorkOutcome AddSongFile(std::string songPath);
    // The directory monitor's tick: refreshes when the listing of song files, or
    // the size or modification time of one of them, changed since the last tick,
    // once no file has changed since the tick before (a file still being copied
    // waits).
    void PollAudioDirectory();
    // The monitor waits for a file to stop growing, or for a change to be
    // refreshed: the next tick lists the folder whatever its time says.
    bool MonitorWaitsForFiles() const { return listingUnsettled_; }
    // Shows the disk-usage text through the host; any failure leaves
    // what was shown as it was.
    void ShowDiskUsage();
    // Another player (or the same one plugged in again) is to be shown: the song
    // list, the tree and the monitor's listing start empty, so the next refresh
    // shows that player alone.
    void ForgetShownPlayer();

    // --- Play lists ---

    // Rebuilds the tree from the database, keeping the expanded state by label.
    void RefreshPlaylists();
    // Writes the play list of node (or of its parent, for a song node), storing the
    // play list first when it has no id yet.
    TWorkOutcome SavePlaylist(TPlaylistNode* node);
    // Whether a label may be edited: only play list nodes; marks the rename as under way.
    bool BeginPlaylistRename(TPlaylistNode* node);
    // A committed rename: trims, "No Name" for nothing, stores; text becomes the
    // label the node shows (set here too). A rename that is not stored (refused
    // while other work runs, a read-only or full player) keeps the stored name,
    // and the outcome says why.
    TWorkOutcome CommitPlaylistRename(TPlaylistNode* node, std::string& text);
    // A cancelled rename ends the rename as well.
    void CancelPlaylistRename();
    // Backspace or Delete released in the tree deletes the selected node unless a
    // rename is under way.
    TWorkOutcome PlaylistTreeKeyReleased(TEditKey key, TPlaylistNode* selected);
    // Deletes a play list (with its entries) or one entry, then purges and refreshes.
    TWorkOutcome DeletePlaylistNode(TPlaylistNode* selected);

    // --- M3U import ---

    // Imports the M3U file at path (anywhere) into the play list that belongs to
    // its file name, made when there is none. The tree is not touched. A file
    // that cannot be read leaves its play list as it was and is named in Skipped.
    TWorkOutcome ImportPlaylist(const std::string& path);
    // Replaces the entries of play list playlistId with the file's entries that
    // name catalogued songs. False, changing nothing, when the file cannot be
    // read (reason says why).
    // With an outcome, the entries written and those not found are counted in it.
    bool ImportM3uFile(const std::string& path, int32_t playlistId, std::string* reason = nullptr,
                       TWorkOutcome* outcome = nullptr);
    // The entry names an M3U text holds, as the import finds them (trimmed; a
    // carriage return or a line feed ends a run).
    static std::vector<std::string> M3uEntries(const std::string& fileText);

    // --- M3U export ---

    // Writes play lists into folder, one M3U file each, named for the list
    // (M3uFileNameOf; " (2)", " (3)", ... for names already used by this
    // export): those named in names (every one of that name), or every play
    // list when names is empty. An existing file of that name is replaced.
    TExportOutcome ExportPlaylists(const std::string& folder, TM3uEncoding encoding,
                                   const std::vector<std::string>& names = {});
    // Writes play list playlistId to the file at path, replacing it.
    TExportOutcome ExportPlaylist(int32_t playlistId, const std::string& path, TM3uEncoding encoding);

    // --- Dropped files ---

    // Files and folders dropped from outside (or named to `veziz copy`), in one
    // piece of work: busy and work count for the whole drop; with no audio
    // directory nothing is copied and a notice says so. Folders are walked at
    // any depth; every song gets a name the player's file system takes, never
    // replacing another song (the same bytes count as already there, other
    // bytes make "Name (2).mp3"); a copy that does not fit is refused before
    // anything is written; each song is copied, then catalogued; then the M3U
    // files are imported where they lie and each folder with songs becomes a
    // play list in album order. Files the player cannot play are named in
    // PassedOver. A cancel or a full player keeps the songs copied so far.
    // With a play list of the tree, the songs copied (those in dropped folders
    // too) are also appended to it, in the order they were copied.
    // Songs the player cannot play are converted to MP3 on their way as
    // `convert` says (nullopt: the stored settings, ReadConvertSettings).
    TWorkOutcome ImportDroppedPaths(const std::vector<std::string>& paths, TPlaylistNode* playlist = nullptr,
                                    const std::optional<TConvertSettings>& convert = std::nullopt);

    // --- Song list: deletion and sorting ---

    // Deletes the songs of the given rows from the player, files and MyDb rows
    // (with their play list entries) together, then refreshes. Each file is set
    // aside under a hidden name first, its rows are deleted in the work, and the
    // file goes only once the rows are gone for good; wherever the work fails (a
    // read-only or full player, a failed run, the commit) a file whose rows stay
    // comes back, and every song not deleted is named in Skipped. Only files
    // directly in the audio directory; nothing when none is known.
    TWorkOutcome DeleteSongs(const std::vector<size_t>& selectedRows);
    // Backspace or Delete released in the song list.
    TWorkOutcome SongListKeyReleased(TEditKey key, const std::vector<size_t>& selectedRows);
    // A click on header column (0-based): the same column again reverses the order.
    void SortByColumn(int column);
    // SortByColumn's choice of SortColumn alone, for a view that sorts what it
    // shows itself (with CompareSongRows) and leaves the rows in place.
    void ChooseSortColumn(int column);
    // Sorts all rows by SortColumn.
    void SortSongList();
    // Negative when a goes first under SortColumn: numbers as numbers when both
    // cells are 32-bit integers, else text ignoring case in the user's locale.
    int CompareSongRows(const TSongRow& a, const TSongRow& b);
    // The sort mark of a column (0-based): only the sort column has one.
    TSortMark SortMarkOf(int column) const;

    // --- Drag and drop inside the window ---

    // Whether the tree accepts a drop: every drag from the song list; from the
    // tree only a song node dropped onto some node.
    static bool TreeAcceptsDrag(TDragSource source, const TPlaylistNode* selected,
                                const TPlaylistNode* nodeAtPoint);
    // A drag of song list rows ended on target; nodeAtPoint is the tree node under
    // the pointer (or nullptr).
    TWorkOutcome DropSelectedSongs(TDropTarget target, TPlaylistNode* nodeAtPoint,
                                   const std::vector<size_t>& selectedRows);
    // Songs (file names, in display order) dropped onto the tree: onto empty space
    // a new play list, onto a play list appended, onto an entry inserted above it.
    TWorkOutcome DropSongsOnTree(TPlaylistNode* nodeAtPoint, const std::vector<std::string>& fileNames);
    // A drag of the tree's selected node ended on target.
    TWorkOutcome DropPlaylistNode(TDropTarget target, TPlaylistNode* dragged, TPlaylistNode* nodeAtPoint);

    // --- Reading without writing ---

    // Fills the song list from songTable alone (no file is read, renamed or
    // catalogued, nothing is written). False when MyDb could not be read.
    bool LoadSongListFromDatabase();
    // Each song list row songTable gives, in iSongId order, handed over one at a
    // time as MyDb is read (the song list is left alone). False when MyDb could
    // not be read.
    bool ForEachStoredSong(const std::function<void(const TSongListRow&)>& onRow);
    // The play list made from the M3U file of this name (the file name alone);
    // nullopt when there is none or MyDb could not be read.
    std::optional<TPlaylistSummary> PlaylistOfFile(const std::string& fileName);

    // --- Work under way ---

    // True while a rebuild, refresh, drop, deletion, import or play list edit runs;
    // another one started meanwhile (a nested event, a second click) is refused
    // with kWorkUnderWayText.
    bool WorkUnderWay() const { return workUnderWay_; }

  private:
    using TWorkBody = std::function<void(TWorkOutcome&)>;
    // Runs body as one piece of work on MyDb (or, for a rebuild, on the new file)
    // unless other work is under way; the outcome's counts come from MyDb.
    // allOrNothing: a run that failed undoes the whole work instead of only itself.
    TWorkOutcome RunWork(TWorkKind kind, const TWorkBody& body, bool allOrNothing = false);
    // RunWork for a play list edit: one that is not stored is not shown (the tree
    // is read again from MyDb).
    TWorkOutcome RunPlaylistEdit(const TWorkBody& body);
    // RunWork for work that ends in a refresh (a refresh, a deletion), with the
    // refresh's status text and busy cursor. Without a player the song list is
    // emptied and the work fails before it starts; unless it was refused, the
    // play list tree and the disk usage are brought up to date afterwards.
    TWorkOutcome RunWorkAndUpdateViews(TWorkKind kind, const TWorkBody& body);
    // The body of each piece of work, for use inside another one.
    // The rebuild (core/CatalogueRebuild.cpp), in three steps.
    void Rebuild(class TSqlWork& sqlWork, TWorkOutcome& outcome);
    // RebuildDatabase's work on the new file: Rebuild, then the file put in MyDb's place.
    void RebuildIntoNewFile(TWorkOutcome& outcome);
    // A play list of the old catalogue, as a rebuild carries it over.
    struct TOldPlaylist {
        int32_t Id = 0;
        std::string Name, FileName;
        std::vector<std::string> Entries;
    };
    // 1. The play lists of the old MyDb, when there is one. False (outcome
    // failed) when the engine broke and could say nothing about them.
    bool ReadOldPlaylists(const std::string& audioDir, std::vector<TOldPlaylist>& oldPlaylists,
                          TWorkOutcome& outcome);
    // 2. Every song file read into the new file and the song list. False when
    // the work must stop.
    bool CatalogueAllSongFiles(TSqlWork& sqlWork, const std::string& audioDir, TWorkOutcome& outcome);
    // 3. The old play lists carried over, unless an M3U file of the same name
    // is imported, then the M3U files imported. False when the work must stop.
    bool CarryOverAndImportPlaylists(const std::string& audioDir,
                                     const std::vector<TOldPlaylist>& oldPlaylists, TWorkOutcome& outcome);
    // The M3U files of the audio directory that can be read, for step 3; what
    // is passed over is named in outcome. False (outcome failed) when the
    // folder could not be listed whole.
    bool ListPlaylistFilesToImport(const std::string& audioDir, std::vector<std::string>& readable,
                                   TWorkOutcome& outcome);
    // The refresh's body (core/CatalogueRefresh.cpp): rows of files that are
    // gone removed, new and changed files catalogued, the song list in step.
    void CatalogueFolderChanges(TWorkOutcome& outcome);
    // The steps of PollAudioDirectory: whether this tick lists the folder, whose
    // time is folderTime; the listing's stamps compared with the last tick's and
    // kept (true when no file is still growing), the listing as text in listing.
    bool FolderNeedsListing(int64_t folderTime);
    bool NoteTickStamps(TSongListing listed, std::string& listing);
    void ImportPlaylistFile(const std::string& path, TWorkOutcome& outcome);
    // The copy of dropped files and folders onto the player (core/CopyToPlayer.cpp).
    // onPlayer, when given, gets the player's name of every song copied or found
    // already there, and catalogued, in copy order. Answers true when the user
    // stopped the copy: the work is marked cancelled only once it has kept what
    // was copied (a cancelled work is undone).
    bool CopyDroppedFiles(const std::vector<std::string>& paths, const TConvertSettings& convert,
                          TWorkOutcome& outcome, std::vector<std::string>* onPlayer = nullptr);
    // The steps of CopyDroppedFiles, on the copy under way (its plan, progress and counts).
    struct TDropCopy;
    // True once the copy must go no further: cancelled, failed, or an SQL run failed.
    bool CopyStopped(const TDropCopy& copy) const;
    // The songs that need no conversion, copied and catalogued one by one.
    void CopySongsAsTheyAre(TDropCopy& copy);
    // One song copied under its planned name (numbered when a file of that name
    // appeared since the plan): true when copied, false when passed over (named
    // in the outcome), nullopt when the copy must stop (cancelled, the player full).
    std::optional<bool> CopyOneSong(TDropCopy& copy, TPlannedSong& song);
    // The songs to convert, side by side, each catalogued as its MP3 is done.
    void ConvertSongs(TDropCopy& copy, const TConvertSettings& convert);
    // Conversions found on the player already, catalogued.
    void CatalogueConversionsThere(TDropCopy& copy);
    // Song k of the plan, on the player now, catalogued (its row read again when readAgain).
    void CatalogueCopiedSong(TDropCopy& copy, size_t song, bool readAgain);
    // The play lists of a copy that got done: M3U files imported, play lists
    // of songs on the computer, one play list a dropped folder.
    void MakeCopiedPlaylists(TDropCopy& copy);
    // A song being deleted: its file, the hidden name it is set aside under, and
    // its song list row to show again when it stays.
    struct TSongToDelete {
        std::string Name;
        std::string Path;
        std::string AsidePath;
        TSongListRow Row;
        bool SetAside = false;  // the file is under AsidePath now
        bool Kept = false;      // the file could not be set aside: nothing of it changes
    };
    // Sets the files aside and deletes their rows, inside the work.
    void SetAsideAndDeleteRows(std::vector<TSongToDelete>& songs, TWorkOutcome& outcome);
    // After the work: a set-aside file whose rows are gone is removed, one whose
    // rows stay (or that nobody can tell) is put back.
    void SettleSongDeletion(std::vector<TSongToDelete>& songs, TWorkOutcome& outcome);
    // Files a deletion left set aside when it was killed: put back when their
    // rows stay, else removed.
    void SettleLeftoverDeletions(const std::string& audioDir);
    void DeleteNode(TPlaylistNode* selected, TWorkOutcome& outcome);
    void SavePlaylistNode(TPlaylistNode* node, TWorkOutcome& outcome);
    void DropSongsOnNode(TPlaylistNode* nodeAtPoint, const std::vector<std::string>& fileNames,
                         TWorkOutcome& outcome);
    void MovePlaylistEntry(TPlaylistNode* dragged, TPlaylistNode* nodeAtPoint, TWorkOutcome& outcome);
    // A play list as an export writes it.
    struct TExportList {
        int32_t Id = 0;
        std::string Name;
        std::vector<TM3uSong> Songs;
    };
    // Every play list with its entries' songs; nullopt (cause set) when MyDb could not be read.
    std::optional<std::vector<TExportList>> ReadPlaylistsForExport(std::string& cause);
    // Writes one list to path; a failure is named in outcome.
    void WriteExportFile(const TExportList& list, const std::string& path, TM3uEncoding encoding,
                         TExportOutcome& outcome);
    // The M3U file in the audio directory that play list playlistId was
    // imported from, which a rebuild imports again; "" when it has none there.
    std::string PlaylistFilePath(int32_t playlistId);
    // Rewrites the M3U file at path in its own format with these entries
    // and/or this name; the work under way puts it back unless its rows are
    // committed. False (reason set) when it could not be read or written; it is
    // then as it was.
    bool RewritePlaylistFile(const std::string& path, const std::optional<std::vector<std::string>>& entries,
                             const std::optional<std::string>& title, std::string& reason);
    // Writes the play lists of nodes (each once) to MyDb; those kept in an M3U
    // file on the player to the file first, all files or none. False when a
    // file could not be written: nothing was changed, the user is told and the
    // tree shows MyDb again.
    bool SavePlaylistNodes(const std::vector<TPlaylistNode*>& nodes, TWorkOutcome& outcome);
    // A play list as SavePlaylistNodes took it from the tree.
    struct TTakenPlaylist {
        int64_t Id = 0;
        uint64_t NodeId = 0;
        std::string Label;
        std::vector<std::string> Entries;
        std::string File;  // the M3U file it was imported from, on the player
    };
    // The steps of SavePlaylistNodes: the play lists of nodes taken (each once);
    // their M3U files rewritten, all or none (false when one could not be); their rows written.
    std::vector<TTakenPlaylist> TakePlaylists(const std::vector<TPlaylistNode*>& nodes);
    bool RewriteTakenPlaylistFiles(std::vector<TTakenPlaylist>& taken, TWorkOutcome& outcome);
    void WriteTakenPlaylists(std::vector<TTakenPlaylist>& taken, TWorkOutcome& outcome);
    // Renames the M3U file at path for a play list renamed to name (or, when
    // the file names the list in a "#PLAYLIST:" line, changes that line);
    // renamedPath gets its path afterwards. The work under way puts the file
    // back unless its rows are committed. False, the user
    // told and outcome failed, when it cannot be done.
    bool RenamePlaylistFile(const std::string& path, const std::string& name, std::string& renamedPath,
                            TWorkOutcome& outcome);
    // Tells the user that an edit was refused (notice and outcome) and shows MyDb's play lists again.
    void RefusePlaylistEdit(const std::string& text, TWorkOutcome* outcome);
    // Makes the play list of an M3U file from this computer (or gives the one
    // made from a file of its name before new entries): songs[k] is the name
    // on the player of entry k's song, "" for an entry found on the player by
    // name as an import finds it; the others are named in outcome.EntriesNotFound.
    void SavePlaylistFromComputer(const TPlannedPlaylistFile& list, const std::vector<std::string>& songs,
                                  TWorkOutcome& outcome);
    // Gives the node the entries MyDb holds for play list playlistId, when they differ.
    void ShowStoredEntries(uint64_t nodeId, int32_t playlistId);
    // ReadSongRecord inside a piece of work: the file's stamp is taken first, and
    // a file that cannot be read is named in outcome.Skipped and false answered.
    bool ReadSongOrSkip(const std::string& path, TSongInfoRec& rec, TWorkOutcome& outcome);
    // Gives a song file the name the player shows (SanitizeSongFileName) and
    // checks that MyDb can hold it exactly; a rename is noted in outcome, and a
    // file that cannot be catalogued is named in outcome.Skipped (false).
    bool TakeSongName(std::string& path, TWorkOutcome& outcome);
    // Fills outcome's counts from MyDb.
    void CountCatalogue(TWorkOutcome& outcome);
    // True when the work should stop: cancelled by the user, or an SQL run failed.
    bool WorkMustStop(TWorkOutcome& outcome);

    bool RunSql(const std::string& sql, std::string& output) { return Runner.RunSql(sql, output); }
    // The iSongId of every file name in songTable as FindSongId would answer it
    // (0 for a name stored more than once); nullopt when the query failed.
    std::optional<std::unordered_map<std::string, int32_t>> CataloguedSongIds();
    // Number of songTable rows with this file name; 0 also when the query failed.
    int32_t SongRowCount(const std::string& fileName);
    // A songTable row as the song list shows it, read back with its names.
    struct TStoredSong {
        int64_t FileSize = -1;
        // 0 when the file name has several rows (FindSongId answers no single id).
        int32_t Id = 0;
        // Every text and number came back exactly, so Row is what reading the
        // file again would show; otherwise the file is read.
        bool Complete = false;
        TSongRow Row;
    };
    // The songTable rows by file name, held compactly: the names one after
    // another in one block, the rows sorted by name once all are read.
    class TStoredSongs {
      public:
        void Reserve(size_t rows, size_t nameBytes);
        // Adds a row; found only after Seal.
        void Add(std::string_view fileName, TStoredSong song);
        // Sorts the rows by name. A name with several rows keeps one, the first
        // read, with id 0: no single song to show.
        void Seal();
        TStoredSong* Find(std::string_view fileName);
        size_t Size() const { return entries_.size(); }

      private:
        struct TEntry {
            uint32_t Offset = 0, Length = 0;
            TStoredSong Song;
        };
        std::string_view NameOf(const TEntry& entry) const {
            return {names_.data() + entry.Offset, entry.Length};
        }
        std::string names_;
        std::vector<TEntry> entries_;
    };
    // Every songTable row by file name, in one joined query; nullopt when it failed.
    // rowCount receives the number of rows the query gave; expectedRows and
    // nameBytes size the room taken up front.
    std::optional<TStoredSongs> StoredSongs(size_t* rowCount = nullptr, size_t expectedRows = 0,
                                            size_t nameBytes = 0);
    // One row of that query (hex texts, numbers), with its file name; texts
    // is room for its four texts, reused from row to row.
    static TStoredSong StoredSongOfRow(const class TSqlRow& row, std::string_view fileName,
                                       std::string (&texts)[4]);
    // How CatalogueSongFile finds what songTable holds of a file.
    struct TCatalogueFileOptions {
        // Every row read beforehand (StoredSongs): a file with one row of its own
        // size, whose size and modification time are those recorded when its row
        // was written, is shown from that row without a query or a read of its
        // own; any other is read again. nullptr: the file's row is looked up.
        TStoredSongs* Stored = nullptr;
        // Where skipped and renamed files and rows written are counted.
        TWorkOutcome* Outcome = nullptr;
        // A file with one row is always read again and its row rewritten.
        bool ReadAgain = false;
        // The file's stamp as a listing just took it (nullptr: taken here).
        const TFileStamp* Listed = nullptr;
    };
    // Catalogues one song file inside a piece of work unless it is already in
    // songTable and in the song list; answers the file's path as it is
    // afterwards (renamed or not).
    std::string CatalogueSongFile(std::string songPath, const TCatalogueFileOptions& options);
    // What songTable holds of a file: its row's id (0 for none or several),
    // whether it has a row, and whether the file needs nothing more (shown from
    // its row, or read again and rewritten).
    struct TSongRowState {
        int32_t Id = 0;
        bool HasRow = false;
        bool Handled = false;
    };
    TSongRowState RowFromStoredSongs(const std::string& path, const std::string& name,
                                     const TCatalogueFileOptions& options, TWorkOutcome& report);
    TSongRowState RowFromQuery(const std::string& path, const std::string& name, bool readAgain,
                               TWorkOutcome& report);
    // Records the stamp of the file last read for the catalogue under its
    // name, once its row was written from that read.
    void NoteRowWritten(const std::string& fileName);
    // Reads the file again and rewrites its row (id and play count kept) and its
    // song list row in place.
    void ReReadSongFile(const std::string& path, int32_t songId, TWorkOutcome& outcome);
    void ResolveNameIds(TSongInfoRec& rec);
    std::vector<std::string> SelectedFileNames(const std::vector<size_t>& selectedRows) const;

    bool workUnderWay_ = false;
    // The size and modification time of every song file at the monitor's last
    // tick, and its files' places in name order.
    TSongListing tickListing_;
    std::vector<uint32_t> tickByName_;
    // A file changed at a tick and no refresh has run for it yet.
    bool changeSeen_ = false;
    // The folder's modification time before the last listing, and the clock
    // then (both ns since the epoch); a tick that finds the folder as it was
    // lists nothing. Ticks since the last listing, for the sweep that catches
    // files edited in place.
    int64_t listedFolderTime_ = 0;
    int64_t listedAt_ = 0;
    int ticksSinceListing_ = 0;
    // Some file of the last listing had not kept its size (or changed and is
    // not refreshed yet): the next tick lists again.
    bool listingUnsettled_ = false;
    // The record of the player under work (nullptr outside work), and the stamp
    // of the file ReadSongOrSkip read last, taken before it was read.
    TPlayerFileStamps* stamps_ = nullptr;
    TFileStamp lastRead_;
    // The last RunWork ran every run cleanly and its commit held.
    bool lastWorkCommitted_ = false;
    // How to put back the play list files the work under way changed on the
    // player, run last first when its rows are not committed.
    std::vector<std::function<void()>> fileUndo_;
    // The song row statement, its values' memory reused from song to song.
    TSqlStatement rowStatement_{noStatement_};
    static inline const std::string noStatement_;
};

}  // namespace velmora
