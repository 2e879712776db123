// The main window: the form TForm1 with its controls under their form names,
// the status stack and busy cursor every long operation uses, the settings it
// keeps between runs, finding the player's audio directory, and the help and
// donation links. The song list and the play list tree show the catalogue's
// models; the handlers turn the controls' events into calls of the catalogue.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "corvutil/CatalogueHost.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QAction;
class QFileSystemWatcher;
class QFrame;
class QShortcut;
class QSplitter;
class QTimer;

namespace velmora {

class TCapacityBar;
class TClickLabel;
class TPlayerEjector;
class TDropLabel;
class TPlaylistItemModel;
class TPlaylistTreeView;
class TSongListItemModel;
class TSongListProxy;
class TSongListView;
class TStatusBar;

// The play list exports: menu items, file chooser titles and filters, as
// they stand in the translation catalogue (shown through tr()).
inline constexpr const char* kExportPlaylistCaption = QT_TRANSLATE_NOOP("velmora::TForm1", "&Export…");
inline constexpr const char* kExportAllPlaylistsCaption =
    QT_TRANSLATE_NOOP("velmora::TForm1", "Export &all play lists…");
inline constexpr const char* kExportPlaylistTitle = QT_TRANSLATE_NOOP("velmora::TForm1", "Export play list");
inline constexpr const char* kExportAllPlaylistsTitle =
    QT_TRANSLATE_NOOP("velmora::TForm1", "Export all play lists into a folder");
inline constexpr const char* kM3uFilter =
    QT_TRANSLATE_NOOP("velmora::TForm1", "M3U play list, Windows-1252 (*.m3u)");
inline constexpr const char* kM3u8Filter =
    QT_TRANSLATE_NOOP("velmora::TForm1", "M3U8 play list, UTF-8 (*.m3u8)");
inline constexpr const char* kExportUtf8Choice =
    QT_TRANSLATE_NOOP("velmora::TForm1", "Write UTF-8 files (.m3u8) instead of Windows-1252 (.m3u)");

class TForm1 : public QMainWindow, public TCatalogueHost {
    Q_OBJECT
  public:
#ifdef _WIN32
    static constexpr const char* HelpFileName = "VelmoraVezizHelp.chm";
#else
    // The first page of the HTML help, in the help folder.
    static constexpr const char* HelpFileName = "index.html";
#endif

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls ---
    TSongListView* ListView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Panel3 = nullptr;
    TPlaylistTreeView* TreeViewPlaylists = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* ButtonRebuild = nullptr;
    // Shown once a player is found: File > Eject as a button.
    QPushButton* ButtonEject = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditDir = nullptr;
    TClickLabel* Image2 = nullptr;
    TClickLabel* Image1 = nullptr;
    TClickLabel* Label2 = nullptr;
    QFrame* Panel4 = nullptr;
    TDropLabel* ImageTrash = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    // Over status panel 1: the player's capacity as a bar, the usage text its tool tip.
    TCapacityBar* CapacityBar = nullptr;
    QList<QIcon> SmallIconsImageList;
    QMenu* PopupMenuListView = nullptr;
    QMenu* AddToPlaylist1 = nullptr;  // its items: the play lists, then "New play list"
    QAction* Delete1 = nullptr;
    QMenu* PopupMenuTreeViewPlaylists = nullptr;
    QAction* NewPlaylist2 = nullptr;
    QAction* Rename2 = nullptr;
    QAction* Delete2 = nullptr;
    QAction* Export2 = nullptr;     // the selected play list to an M3U file
    QAction* ExportAll2 = nullptr;  // every play list into a folder
    QTimer* TimerDirMonitor = nullptr;
    // Watches the shown player's song folder (inotify on Linux): a file added,
    // removed or renamed there is seen at once, and the timer ticks only now and
    // then. Where the folder cannot be watched, the timer's tick each second
    // stays the monitor. Follows the timer: a stopped timer stops both.
    QFileSystemWatcher* FolderWatcher = nullptr;
    // False: no folder is watched, the timer alone looks at it (for comparison).
    bool WatchSongFolder = true;
    // Above the lists: a problem with the player that needs the user (no MyDb, a
    // MyDb that is no player database, a typed path that is no folder), with the
    // rebuild at hand where a rebuild is the way out.
    QFrame* NoticeBar = nullptr;
    QLabel* NoticeText = nullptr;
    QPushButton* NoticeRebuild = nullptr;
    // Above the lists too: what a piece of work could not do, in words, with the
    // whole cause and the technical text behind "Details". It stays until the
    // user closes it or starts other work.
    QFrame* MessageBar = nullptr;
    QLabel* MessageIcon = nullptr;
    QLabel* MessageText = nullptr;
    QPushButton* MessageDetailsButton = nullptr;
    QLabel* MessageDetails = nullptr;
    QPushButton* MessageClose = nullptr;
    // The filter box above the song list (Edit > Find, Ctrl+F).
    QLineEdit* EditFilter = nullptr;

    // The menu bar and its items.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* RebuildDatabase1 = nullptr;
    QAction* Refresh1 = nullptr;
    QAction* CopyToPlayer1 = nullptr;
    // Disabled until the play lists can be written out as files.
    QAction* ExportPlaylists1 = nullptr;
    QAction* Eject1 = nullptr;
    QAction* Quit1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* Delete3 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Preferences1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* HelpContents1 = nullptr;
    QAction* About1 = nullptr;

    // --- Fields shared with the catalogue ---
    bool WasActivated = false;
    std::vector<std::string> StatusStack;  // the last entry is shown in status panel 0
    int BusyCount = 0;                     // nesting of BeginBusy/EndBusy
    // WorkCount comes from TCatalogueHost; the directory monitor's last listing
    // (LastListing), the sort column (SortColumn) and whether a play list rename
    // is under way (Playlists.RenameInProgress) are the catalogue's.

    // The catalogue: songs, play lists and everything the handlers decide. Its
    // song list and play list tree are what ListView1 and TreeViewPlaylists show.
    std::unique_ptr<TCatalogue> Catalogue;

    // --- Replacements for a test ---
    // When set, these run instead of the catalogue's refresh, play list refresh,
    // monitor tick and import of dropped files.
    std::function<void()> RefreshAllHook;
    std::function<void()> RefreshPlaylistsHook;
    std::function<void()> TimerDirMonitorHook;
    std::function<void(const std::vector<std::string>& paths)> DropFilesHook;
    // When set, sees every text pushed on the status stack (the bar shows only
    // some of them during work).
    std::function<void(const std::string& text)> StatusPushedHook;
    // Ejects the player; a test puts its own in place of the one over UDisks2.
    std::unique_ptr<TPlayerEjector> Ejector;
    // When set, answers in place of the file chooser of "Copy to player…".
    std::function<std::vector<std::string>()> ChooseFilesHook;

    // --- Handlers ---
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormDestroy();
    void EditDirKeyPress(QChar key);
    // Typing in EditDir is over (Enter, or the focus left it).
    void EditDirExit();
    void Image1Click();
    void Image2Click();
    void TimerDirMonitorTimer();
    // The watched folder changed (or went): the monitor looks at it now.
    void FolderWatcherChange();
    // Files and folders dropped from the desktop or a file manager.
    // Dropped on a play list of the tree, the copied songs are added to it as well.
    void WMDropFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist = nullptr);
    void ButtonRebuildClick();
    // Writes the database dump "Dump.txt" beside the program.
    void Panel1DblClick();

    // --- Menu bar ---
    void RebuildDatabase1Click();
    void Refresh1Click();
    // Files and folders chosen in a file chooser go the way of a drop.
    void CopyToPlayer1Click();
    // Unmounts the player and powers it off; refused while work runs.
    void Eject1Click();
    void Quit1Click();
    // Deletes what is selected in the list or tree that has the focus.
    void Delete3Click();
    void SelectAll1Click();
    // Puts the focus into the filter box.
    void Find1Click();
    // The preferences dialog; what it holds is stored when it is closed with OK.
    void Preferences1Click();
    void About1Click();
    // The filter box's text changed: the song list shows the rows that match.
    void EditFilterChange(const QString& text);

    // Brings the song list up to date; sender is not used.
    void RefreshAll(QObject* sender);
    // Rebuilds the play list tree.
    void RefreshPlaylists();

    // --- Song list ---
    // column: the clicked column's position (0-based).
    void ListView1ColumnClick(int column);
    void SortSongList();
    // Negative when row1 goes first under the sort column.
    int ListView1Compare(size_t row1, size_t row2);
    void ListView1SelectItem();
    void Delete1Click();
    // Fills AddToPlaylist1 with the play lists of the tree as it is now.
    void AddToPlaylist1Popup();
    // The selected rows appended to a play list; nullptr: to a new one.
    void AddToPlaylistClick(TPlaylistNode* playlist);
    // key: the Qt key code released.
    void ListView1KeyUp(int key);
    // The trash takes every drag from the song list and the tree.
    bool ImageTrashDragOver();

    // --- Play list tree ---
    bool TreeViewPlaylistsEditing(TPlaylistNode* node);
    // A committed rename; text becomes the label the node shows.
    void TreeViewPlaylistsEdited(TPlaylistNode* node, QString& text);
    // A rename ended without a commit: the edit flag is cleared as well.
    void TreeViewPlaylistsEditCancelled();
    void TreeViewPlaylistsKeyUp(int key);
    void Delete2Click();
    // A new empty play list, its name open for editing.
    void NewPlaylist2Click();
    // Opens the selected play list's name for editing.
    void Rename2Click();
    // Which items of the tree's menu apply to the selected node.
    void PopupMenuTreeViewPlaylistsPopup();
    // The selected play list to an M3U file chosen in a file chooser: ".m3u"
    // in Windows-1252, or ".m3u8" in UTF-8 as the chooser's filter says.
    void Export2Click();
    // Every play list into a folder chosen in a file chooser, with a UTF-8 choice.
    void ExportAll2Click();
    // The exports once the file or folder is known; the result in status panel 0.
    void ExportPlaylistTo(TPlaylistNode* playlist, const std::string& path, TM3uEncoding encoding);
    void ExportPlaylistsTo(const std::string& folder, TM3uEncoding encoding);

    // --- Drag and drop inside the window; points in the tree viewport's coordinates ---
    bool TreeViewPlaylistsDragOver(TDragSource source, const QPoint& point);
    void ListView1EndDrag(TDropTarget target, const QPoint& point);
    void TreeViewPlaylistsEndDrag(TDropTarget target, const QPoint& point);

    // --- Questions before work that cannot be undone; true to go on ---
    // Song files leave the player for good: asked unless "Settings"/"ConfirmDelete"
    // is 0; no rows, nothing to ask.
    bool ConfirmSongDeletion(const std::vector<size_t>& rows);
    // Only a play list with entries is asked about (an entry or an empty play
    // list loses nothing on disk); "Settings"/"ConfirmDelete" 0 turns it off too.
    bool ConfirmPlaylistDeletion(const TPlaylistNode* node);
    // A rebuild replaces an existing MyDb.
    bool ConfirmRebuild();
    // The question's text for these song file names (display order).
    static QString SongDeletionQuestion(const std::vector<std::string>& fileNames);

    // The result of a piece of work in status panel 0, one short line, until
    // the next one; a failure or refusal whole in MessageBar.
    void ShowWorkOutcome(const TWorkOutcome& outcome);
    // The outcome of a play list edit, when it was not stored.
    void ShowEditOutcome(const TWorkOutcome& outcome);
    // Work that cannot start while other work runs is refused before any
    // question is asked: true (and the refusal shown) when kind must wait.
    bool RefuseWhileWorkRuns(TWorkKind kind);
    // Shows MessageBar: what failed in words, the whole cause, and the technical
    // text behind "Details" (no button without one).
    // A message that is no failure (the player can be unplugged) has failure false.
    void ShowMessage(const QString& headline, const QString& cause, const QString& details = {},
                     bool failure = true);
    void HideMessage();
    // The short result status panel 0 goes back to once the work's own texts
    // are gone; it stays until the next piece of work the user starts.
    QString ResultText() const {
        return resultText_;
    }
    // What the list shows of the catalogue's rows (sorted, filtered).
    TSongListProxy* SongListProxy() const {
        return songListProxy_.get();
    }
    // Shows in NoticeBar what is wrong with the shown player's MyDb, if anything.
    void ShowDatabaseState();
    // The audio directory whose songs and play lists the lists show; "" when none.
    const std::string& ShownAudioDirectory() const {
        return shownAudioDir_;
    }

    // The catalogue's key for a Qt key code.
    static TEditKey EditKey(int qtKey);
    // The position in SmallIconsImageList of the picture for a sort mark; -1 for none.
    static int SortMarkImage(TSortMark mark);

    // The first size of a window on a screen with this available area: the
    // size the window asks for where it fits, never beyond the area.
    QSize FirstSize(const QRect& available) const;
    // Columns the user has not sized take the width of their content.
    void FitColumnsToContent();
    // The donation page from the settings; empty unless it is a web address.
    static QUrl DonationUrl();

    // The help: on Windows the CHM file beside the program; elsewhere the first
    // page of the HTML help in the first of HelpFolders() that holds one (the
    // first folder when none does).
    static std::string HelpFilePath();
    // Where the HTML help pages are looked for: "help" beside the program (the
    // build tree), then share/velmora-veziz/help of the installed tree.
    static std::vector<std::string> HelpFolders();

    // --- Window services ---
    std::string FindAudioDirectory() override;
    void PushStatus(const std::string& text) override;
    void PopStatus() override;
    void BeginBusy() override;
    void EndBusy() override;
    void ProcessPendingEvents() override;
    void ShowNotice(const std::string& text) override;
    void ShowDiskUsage(const std::string& text) override;
    void ShowProgress(size_t done, size_t total) override;
    void ShowProgressText(size_t done, size_t total, const std::string& text) override;
    bool CancelRequested() override;
    // The Cancel button or Esc during work: the work stops at its next check.
    void RequestCancel();

    // Counts for tests and benchmarks: status bar repaints, and the times
    // ProcessPendingEvents let events run.
    int StatusPaints = 0;
    int EventsLetThrough = 0;

    // Writes a text straight into a status panel, bypassing the status stack
    // (panel 0: notices; panel 1: disk usage); other numbers change nothing.
    void SetPanelText(int panel, const std::string& text);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    QWidget* CreateListsSplitter(QWidget* parent);
    void CreateStatusBar();
    void CreatePopupMenus();
    void CreateTimers();
    void BindCatalogue();
    void ShowSortMarks();
    void QueueDroppedFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist = nullptr);
    QWidget* CreatePlaylistPane();
    void CreatePanel1(QWidget* parent);
    void CreateDonationLink();
    void CreateTrash();
    void CreateNoticeBar(QWidget* parent);
    void CreateMessageBar(QWidget* parent);
    void CreateMenuBar();
    QWidget* CreateFilterRow(QWidget* parent);
    // The form's focus before work that may move it, given back afterwards.
    struct TFocusKeeper {
        explicit TFocusKeeper(TForm1& form);
        ~TFocusKeeper();
        TFocusKeeper(const TFocusKeeper&) = delete;
        TFocusKeeper& operator=(const TFocusKeeper&) = delete;
        TForm1& Form;
        QPointer<QWidget> Focused;
    };
    void ShowPlayerProblem(const QString& text, bool offerRebuild);
    void HidePlayerProblem();
    // The player in EditDir is the one the lists now show.
    void AdoptShownPlayer();
    // The player is gone (unplugged, or a path being typed): nothing of it is shown.
    void ForgetPlayerShown();
    // The steps of FindAudioDirectory: the existing folder in EditDir taken as
    // the player's; the folder searched for on the drives ("" when none is).
    std::string TakeTypedAudioDirectory(std::string typed);
    std::string SearchDrivesForPlayer();
    // Another player was found in EditDir: the lists show it once no work runs.
    void QueueReloadPlayer();
    void ReloadPlayer();
    void SetPlayerControlsEnabled(bool enabled);
    void ShowPanel0(const QString& text);
    void ShowHint(const QString& longHint);
    void ShowDonationLink();
    void ShowPanel0Later(const QString& text);
    void PaintStatusSoon();
    void PaintStatusNow();
    void UpdateRebuildEnabled();
    // The capacity bar from the shown player's file system and the songs' sizes.
    void ShowCapacity(const QString& usageText);
    void RestoreWindowGeometry();
    // FolderWatcher watches the shown player's folder, if any, and the timer
    // ticks at the pace that suits: slowly while the folder is watched and no
    // file waits to settle, each second otherwise.
    void FollowShownFolder();
    void ColumnResized(int column);

    // Column widths set while this is above 0 are the window's, not the user's.
    struct TColumnsFitting {
        explicit TColumnsFitting(TForm1& form) : Form(form) { ++Form.fittingColumns_; }
        ~TColumnsFitting() { --Form.fittingColumns_; }
        TColumnsFitting(const TColumnsFitting&) = delete;
        TColumnsFitting& operator=(const TColumnsFitting&) = delete;
        TForm1& Form;
    };
    int fittingColumns_ = 0;
    // The user chose this column's width (now or in an earlier run).
    bool columnChosen_[12] = {};

    // Declared after Catalogue: they stop following its models before it goes.
    std::unique_ptr<TSongListItemModel> songListModel_;
    std::unique_ptr<TSongListProxy> songListProxy_;
    std::unique_ptr<TPlaylistItemModel> playlistModel_;

    bool activating_ = false;     // the first activation's refresh is running
    bool busyCursorSet_ = false;  // our override cursor is on the stack
    bool centred_ = false;
    bool shown_ = false;      // the first show queued the first refresh
    bool hintShown_ = false;  // panel 0 shows a control's long hint
    // EditDir holds the focus because the user put it there (a click, Tab, a key
    // typed into it), not because the window handed it the focus on activation.
    bool editDirChosen_ = false;
    QString textBeforeHint_;

    bool playerControlsEnabled_ = true;
    // The lists are being filled from the player in EditDir (a refresh, a rebuild).
    struct TLoadingPlayer {
        explicit TLoadingPlayer(TForm1& form) : Form(form) { ++Form.loadingPlayer_; }
        ~TLoadingPlayer() { --Form.loadingPlayer_; }
        TLoadingPlayer(const TLoadingPlayer&) = delete;
        TLoadingPlayer& operator=(const TLoadingPlayer&) = delete;
        TForm1& Form;
    };
    int loadingPlayer_ = 0;
    std::string shownAudioDir_;
    bool reloadQueued_ = false;
    bool reloadPending_ = false;  // a reload waits for work under way to end
    // NoticeBar says the typed path is no folder; the text stays for correction.
    bool typedPathRejected_ = false;
    // Status panel 0 and the progress wait here between repaints during work.
    QString panel0Wanted_;
    bool panel0Pending_ = false;
    size_t progressDone_ = 0;
    size_t progressTotal_ = 0;
    QString progressText_;  // "" shows "done of total"
    bool progressPending_ = false;
    QElapsedTimer statusPainted_;
    QElapsedTimer eventsLetThrough_;
    QTimer* statusFlush_ = nullptr;
    QString resultText_;
    QShortcut* escapeCancels_ = nullptr;
    // Changes the watcher reported run the monitor once, shortly after the last.
    QTimer* folderChanged_ = nullptr;
    bool cancelRequested_ = false;
};

}  // namespace velmora
