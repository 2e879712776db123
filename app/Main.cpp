#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <string_view>

#include "Application.h"
#include "CapacityBar.h"
#include "Controls.h"
#include "DragPayload.h"
#include "HelpLauncher.h"
#include "MainShared.h"
#include "OutcomeMessage.h"
#include "PlayerEject.h"
#include "PlaylistItemModel.h"
#include "PlaylistTreeView.h"
#include "PreferencesDialog.h"
#include "SongListItemModel.h"
#include "SongListProxy.h"
#include "SongListView.h"
#include "StatusBar.h"
#include "WorkOutcomeText.h"
#include "core/PlayerDatabase.h"
#include "core/PlayerFolder.h"
#include "core/PlayerNames.h"
#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "text/PathText.h"

// The window's pictures live in a static library; their registration has to
// be pulled in by name, outside any namespace.
static void InitWindowResources() {
    Q_INIT_RESOURCE(app);
}

namespace velmora {

using form::kFirstHeight;
using form::kFirstWidth;
using form::Q;

namespace {

// A stored column width beyond this is taken for damage, not a choice.
constexpr int kLargestColumnWidth = 10000;

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    InitWindowResources();
    // English plural forms ("1 song") come from a catalogue as well.
    InstallTranslations();
    Catalogue = std::make_unique<TCatalogue>(*this);
    songListModel_ = std::make_unique<TSongListItemModel>(Catalogue->SongList);
    songListProxy_ = std::make_unique<TSongListProxy>(songListModel_.get());
    songListProxy_->Compare = [this](size_t a, size_t b) { return ListView1Compare(a, b); };
    playlistModel_ = std::make_unique<TPlaylistItemModel>(Catalogue->Playlists);
    CreateControls();
    BindCatalogue();
    FormCreate();
}

TForm1::~TForm1() {
    // Closing hands the focus around: EditDir losing it must not check a path
    // on a window half taken down.
    disconnect(EditDir, nullptr, this, nullptr);
    FormDestroy();
    if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
}

// --- Handlers ---

void TForm1::FormCreate() {
    BusyCount = 0;
    setAcceptDrops(true);
    EditDir->setText(Q(ReadRegString("Settings", "Path", "")));
    // A width stored for a column is the user's choice and wins; the others
    // follow the content (FitColumnsToContent) until the user sizes them.
    for (int i = 0; i < ListView1->columnCount(); ++i) {
        int32_t width = 0;
        const bool stored = TryReadRegInteger("ColWidths", std::to_string(i), width);
        TColumnsFitting fitting(*this);
        if (stored) {
            ListView1->SetColumnWidth(i, qBound(0, width, kLargestColumnWidth));
        } else {
            ListView1->SetColumnWidth(i, ListView1->HeaderFitWidth(i));
        }
        columnChosen_[i] = stored;
    }
    StatusStack.clear();
    ShowDonationLink();
    RestoreWindowGeometry();
    WasActivated = false;
    WorkCount = 0;
}

QSize TForm1::FirstSize(const QRect& available) const {
    const QSize wanted(kFirstWidth, kFirstHeight);
    const QSize room = available.size() * 9 / 10;
    // Never below what the controls need, never beyond the screen.
    return wanted.boundedTo(room).expandedTo(minimumSizeHint()).boundedTo(available.size());
}

void TForm1::RestoreWindowGeometry() {
    std::string geometry;
    if (TryReadRegString("Settings", "WindowGeometry", geometry) &&
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)))) {
        centred_ = true;  // the user's place, not the centre
    } else if (const QScreen* shown = screen()) {
        resize(FirstSize(shown->availableGeometry()));
    } else {
        resize(kFirstWidth, kFirstHeight);
    }
    std::string splitter;
    if (TryReadRegString("Settings", "SplitterState", splitter))
        Splitter1->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(splitter)));
}

void TForm1::FitColumnsToContent() {
    TColumnsFitting fitting(*this);
    for (int i = 0; i < ListView1->columnCount(); ++i)
        if (!columnChosen_[i]) ListView1->FitColumnToContent(i);
}

void TForm1::ColumnResized(int column) {
    if (fittingColumns_ == 0 && column >= 0 && column < TSongListView::ColumnCount)
        columnChosen_[column] = true;
}

void TForm1::FormActivate() {
    // A refresh lets events run, and with them another activation; the first
    // activation's refresh still runs only once.
    if (activating_) return;
    if (!WasActivated) {
        activating_ = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{activating_};
        RefreshAll(this);
        RefreshPlaylists();
    }
    WasActivated = true;
}

void TForm1::FormResize() {
    int others = 0;
    for (int i = 1; i < StatusBar1->PanelCount(); ++i) others += StatusBar1->PanelWidth(i);
    StatusBar1->SetPanelWidth(0, StatusBar1->width() - others);
}

void TForm1::FormDestroy() {
    for (int i = 0; i < ListView1->columnCount(); ++i)
        if (columnChosen_[i]) WriteRegInteger("ColWidths", std::to_string(i), ListView1->ColumnWidth(i));
    WriteRegString("Settings", "WindowGeometry", saveGeometry().toBase64().toStdString());
    WriteRegString("Settings", "SplitterState", Splitter1->saveState().toBase64().toStdString());
    StatusStack.clear();
}

void TForm1::EditDirKeyPress(QChar key) {
    if (key == QChar(13)) EditDir->clearFocus();
}

void TForm1::EditDirExit() {
    // A path the user has just typed is checked now: another player loads at
    // once, and a path that is no folder says so while the text is still there.
    if (EditDir->isModified()) FindAudioDirectory();
}

void TForm1::Image1Click() {
    const QUrl url = DonationUrl();
    if (!url.isEmpty()) QDesktopServices::openUrl(url);
}

void TForm1::Image2Click() {
    std::string errorText;
#ifndef _WIN32
    // The pages open in the desktop's web browser, unless the settings name a
    // viewer of the user's choice.
    if (ReadRegString("Settings", "HelpViewer", "").find_first_not_of(" \t") == std::string::npos) {
        const std::string page = HelpFilePath();
        if (!platform::FileExists(page))
            errorText = HelpText(kHelpFileNotFoundText) + page;
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(page))))
            errorText =
                tr("No program to show web pages was found. The help is at %1").arg(Q(page)).toStdString();
        if (!errorText.empty())
            QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
        return;
    }
#endif
    ShowHelpFile(HelpFilePath(), "", true, errorText);
    if (errorText.empty()) return;
    // Saying what to install is more use than saying what is missing.
    if (errorText == HelpText(kHelpNotInstalledText)) errorText += "\n\n" + HelpViewerInstallHint();
    QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
}

std::vector<std::string> TForm1::HelpFolders() {
    const std::string program = platform::ProgramFolder();
#ifdef _WIN32
    return {program};
#else
    return {program + "/help", program + "/../share/velmora-veziz/help"};
#endif
}

std::string TForm1::HelpFilePath() {
    const std::vector<std::string> folders = HelpFolders();
    for (const std::string& folder : folders) {
        const std::string page = folder + platform::PathSeparator + HelpFileName;
        if (platform::FileExists(page)) return page;
    }
    return folders.front() + platform::PathSeparator + HelpFileName;
}

void TForm1::TimerDirMonitorTimer() {
    // A help viewer the user closed is reaped here, not left until the program ends.
    HelpViewerProcessId();
    if (reloadPending_) ReloadPlayer();
    if (TimerDirMonitorHook) {
        TimerDirMonitorHook();
        return;
    }
    Catalogue->PollAudioDirectory();
    FollowShownFolder();
}

void TForm1::FolderWatcherChange() {
    // A stopped monitor stays stopped; the watcher only hastens its tick.
    if (TimerDirMonitor->isActive()) folderChanged_->start();
}

void TForm1::WMDropFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist) {
    if (DropFilesHook) {
        DropFilesHook(paths);
        return;
    }
    // The tree may have been rebuilt since the drop: the catalogue checks the play list.
    ShowWorkOutcome(Catalogue->ImportDroppedPaths(paths, playlist));
}

void TForm1::RefreshAll(QObject* /*sender*/) {
    // The lists are about to show the player in EditDir: that one is shown.
    TLoadingPlayer loading(*this);
    AdoptShownPlayer();
    if (RefreshAllHook) {
        RefreshAllHook();
        return;
    }
    const TWorkOutcome outcome = Catalogue->RefreshAll();
    FitColumnsToContent();
    ShowWorkOutcome(outcome);
    ShowDatabaseState();
    FollowShownFolder();
}

void TForm1::RefreshPlaylists() {
    if (RefreshPlaylistsHook) {
        RefreshPlaylistsHook();
        return;
    }
    Catalogue->RefreshPlaylists();
}

// --- Questions ---

namespace {

constexpr size_t kNamesInQuestion = 5;

// Asks with Yes (labelled `yes`) and No, No the default; true for Yes. The
// check box, when given, turns the question off for good.
bool AskQuestion(QWidget* parent, const QString& text, const QString& informative, const QString& yes,
                 bool offerNotAgain = false) {
    QMessageBox box(QMessageBox::Question, Q(GetApplicationTitle()), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("Question"));
    box.setInformativeText(informative);
    box.button(QMessageBox::Yes)->setText(yes);
    box.setDefaultButton(QMessageBox::No);
    QCheckBox* notAgain = nullptr;
    if (offerNotAgain) {
        notAgain = new QCheckBox(TForm1::tr("Do not ask again"));
        box.setCheckBox(notAgain);
    }
    const bool yesAnswered = box.exec() == QMessageBox::Yes;
    if (yesAnswered && notAgain && notAgain->isChecked()) WriteRegInteger("Settings", kConfirmDeleteValue, 0);
    return yesAnswered;
}

}  // namespace

QString TForm1::SongDeletionQuestion(const std::vector<std::string>& fileNames) {
    const size_t count = fileNames.size();
    QString text = tr("Delete %n song(s) from the player?", nullptr, static_cast<int>(count));
    text += QStringLiteral("\n");
    for (size_t i = 0; i < count && i < kNamesInQuestion; ++i) text += QStringLiteral("\n") + Q(fileNames[i]);
    if (count > kNamesInQuestion)
        text += QStringLiteral("\n") + tr("... and %1 more").arg(count - kNamesInQuestion);
    return text;
}

bool TForm1::ConfirmSongDeletion(const std::vector<size_t>& rows) {
    if (rows.empty() || ReadRegInteger("Settings", kConfirmDeleteValue, 1) == 0) return true;
    std::vector<std::string> names;
    for (size_t row : rows)
        if (row < Catalogue->SongList.RowCount())
            names.push_back(Catalogue->SongList.SubItem(row, SubFileName));
    if (names.empty()) return true;
    return AskQuestion(this, SongDeletionQuestion(names),
                       tr("The files are removed from the player for good."), tr("Delete"), true);
}

bool TForm1::ConfirmPlaylistDeletion(const TPlaylistNode* node) {
    if (!node || !node->IsPlaylist() || node->ChildCount() == 0 || !Catalogue->Playlists.Contains(node) ||
        ReadRegInteger("Settings", kConfirmDeleteValue, 1) == 0)
        return true;
    const size_t entries = node->ChildCount();
    return AskQuestion(
        this,
        tr("Delete the play list \"%1\" with its %n entry(ies)?", nullptr, static_cast<int>(entries))
            .arg(Q(node->Label())),
        tr("The songs stay on the player."), tr("Delete"));
}

bool TForm1::ConfirmRebuild() {
    const std::string audioDir = EditDir->text().toStdString();
    if (!PlayerDatabaseExists(audioDir) || ReadRegInteger("Settings", kConfirmRebuildValue, 1) == 0)
        return true;
    // A rebuild renames the files whose names the player cannot show: said before it starts.
    const std::vector<TRenamedSong> renamed = SongFilesToRename(ListSongFiles(audioDir));
    QString kept =
        tr("Kept: the song files, and every play list with its entries (those "
           "saved as .m3u files on the player are imported from them again). ");
    if (!renamed.empty()) {
        kept = tr("Kept: every play list with its entries (those saved as .m3u files on the "
                  "player are imported from them again). Renamed: %Ln song file(s) to the names "
                  "the player shows (accents stripped, other scripts in Latin letters), such as "
                  "\"%1\" to \"%2\". ",
                  nullptr, static_cast<int>(renamed.size()))
                   .arg(Q(FileNamePart(renamed.front().Source)), Q(renamed.front().PlayerName));
    }
    return AskQuestion(this, tr("Rebuild the player's database?"),
                       kept + tr("Replaced: every song row, artist, album and genre in MyDb, "
                                 "read from the files again."),
                       tr("Rebuild"));
}

// --- Qt events ---

bool TForm1::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowActivate: {
            const bool handled = QMainWindow::event(event);
            FormActivate();
            return handled;
        }
        default:
            return QMainWindow::event(event);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the bottom panel's own area, not on one of its controls.
    if (watched == Panel1 && event->type() == QEvent::MouseButtonDblClick &&
        Panel1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
        Panel1DblClick();
        return true;
    }
    if (watched == EditDir && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // An activation of the window gives the focus to the first control that
        // takes it, which is EditDir while the player's controls are disabled; that
        // is not the user typing a path, or no search would ever run again. A
        // switch to another window and back keeps the state as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusIn && reason != Qt::ActiveWindowFocusReason) editDirChosen_ = true;
        if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            editDirChosen_ = false;
    }
    if (watched == EditDir && event->type() == QEvent::KeyPress) {
        editDirChosen_ = true;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString text = key->text();
        if (enter) {
            EditDirKeyPress(QChar(13));
        } else if (text.size() == 1) {
            EditDirKeyPress(text.at(0));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        // The first refresh runs as the window starts, whether or not a window
        // manager activates it (FormActivate runs it once either way).
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
    if (!centred_ && !event->spontaneous()) {
        centred_ = true;
        if (const QScreen* shown = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(shown->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    QMainWindow::dragEnterEvent(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedLocalPaths(event->mimeData());
    if (paths.empty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    QueueDroppedFiles(paths);
}

void TForm1::QueueDroppedFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist) {
    // The import runs once the drop is over, so the program the files came from
    // is not kept waiting while they are copied.
    QMetaObject::invokeMethod(
        this, [this, paths, playlist] { WMDropFiles(paths, playlist); }, Qt::QueuedConnection);
}

}  // namespace velmora
