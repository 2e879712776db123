// The player the main window shows: finding its audio directory (the path
// typed, or a search of the drives), following its song folder, reloading the
// lists when another player is found, and what is wrong with its MyDb.
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Main.h"
#include "MainShared.h"
#include "PlaylistTreeView.h"
#include "SongListView.h"
#include "StatusBar.h"
#include "core/PlayerDatabase.h"
#include "core/PlayerFolder.h"
#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "platform/Files.h"

namespace velmora {

using form::kTimerIntervalMs;
using form::Q;

namespace {

// While the song folder is watched the timer is the fallback: it reaps the help
// viewer and lets the monitor's sweep find a tag edited in place (sixty ticks).
constexpr int kWatchedTimerIntervalMs = 5000;

const char* const kSearchingText = QT_TRANSLATE_NOOP("velmora::TForm1", "Searching for audio directory...");
const char* const kTypingText =
    QT_TRANSLATE_NOOP("velmora::TForm1", "User manually entering audio directory.  Directory not found.");
const char* const kNotFoundText =
    QT_TRANSLATE_NOOP("velmora::TForm1", "No audio directory found.  Velmora unplugged");

}  // namespace

void TForm1::FollowShownFolder() {
    const QString folder = WatchSongFolder ? Q(shownAudioDir_) : QString();
    const QStringList watched = FolderWatcher->directories();
    if (watched.size() != (folder.isEmpty() ? 0 : 1) || (!folder.isEmpty() && watched.front() != folder)) {
        if (!watched.isEmpty()) FolderWatcher->removePaths(watched);
        // addPath fails where the file system sends no notifications: the timer stays each second.
        if (!folder.isEmpty()) FolderWatcher->addPath(folder);
    }
    // A file still growing is looked at again each second: the folder does not
    // change while a file in it is written.
    const bool watching = !FolderWatcher->directories().isEmpty();
    const int interval = watching && !Catalogue->MonitorWaitsForFiles() && !reloadPending_
                             ? kWatchedTimerIntervalMs
                             : kTimerIntervalMs;
    // A stopped timer stays stopped.
    if (TimerDirMonitor->interval() != interval) TimerDirMonitor->setInterval(interval);
}

void TForm1::AdoptShownPlayer() {
    const std::string dir = EditDir->text().toStdString();
    if (!dir.empty() && platform::DirectoryExists(dir)) shownAudioDir_ = dir;
    FollowShownFolder();
}

void TForm1::ShowDatabaseState() {
    if (shownAudioDir_.empty() || !platform::DirectoryExists(shownAudioDir_)) return;
    const TPlayerDatabaseCheck check = CheckPlayerDatabase(Catalogue->Runner, shownAudioDir_);
    switch (check.State) {
        case TPlayerDatabaseState::Ready:
        case TPlayerDatabaseState::InUse:
            // In use is not damaged: the work's own result says it was not started.
            HidePlayerProblem();
            break;
        case TPlayerDatabaseState::Missing:
            ShowPlayerProblem(tr("There is no player database (MyDb) in %1, so no songs are "
                                 "listed. \"Rebuild database\" makes one from the songs in "
                                 "this folder.")
                                  .arg(Q(shownAudioDir_)),
                              true);
            break;
        case TPlayerDatabaseState::NotPlayerDatabase:
            ShowPlayerProblem(
                tr("%1 is not a player database%2. \"Rebuild database\" replaces "
                   "it with one made from the songs in this folder.")
                    .arg(Q(check.Path),
                         check.Detail.empty() ? QString() : QStringLiteral(" (%1)").arg(Q(check.Detail))),
                true);
            break;
        case TPlayerDatabaseState::NotRegularFile:
            ShowPlayerProblem(Q(check.Detail), false);
            break;
    }
}

void TForm1::QueueReloadPlayer() {
    if (reloadQueued_) return;
    reloadQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        reloadQueued_ = false;
        ReloadPlayer();
    });
}

void TForm1::ReloadPlayer() {
    // Work under way keeps its player to the end; the monitor's tick asks again.
    if (BusyCount > 0 || WorkCount > 0 || Catalogue->WorkUnderWay() || loadingPlayer_ > 0) {
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    const std::string dir = FindAudioDirectory();
    if (dir.empty() || dir == shownAudioDir_) return;
    // Nothing of the player shown before may stay in the lists. The refresh
    // reads the play lists too, and its result stays in the status bar.
    Catalogue->ForgetShownPlayer();
    RefreshAll(this);
}

std::string TForm1::FindAudioDirectory() {
    // A path being typed is not taken until the user is done with it (Enter, or
    // the focus leaving): a folder on the way to the one meant is no player.
    const bool typing = focusWidget() == EditDir && editDirChosen_;
    const bool edited = EditDir->isModified();
    const std::string typed = EditDir->text().toStdString();
    if (!(typing && edited) && !typed.empty() && platform::DirectoryExists(typed))
        return TakeTypedAudioDirectory(typed);
    SetPlayerControlsEnabled(false);
    ForgetPlayerShown();

    if (typing) {
        ShowNotice(tr(kTypingText).toStdString());
        return {};
    }
    // The user's own path stands, to be corrected, until it is changed or emptied;
    // a search would replace it.
    if (edited && !typed.empty()) {
        const QString text = platform::PathExists(typed) ? tr("Not a folder: %1").arg(Q(typed))
                                                         : tr("No such folder: %1").arg(Q(typed));
        ShowNotice(text.toStdString());
        typedPathRejected_ = true;
        ShowPlayerProblem(text + tr(". Correct the path, or empty it to search for the player."), false);
        return {};
    }
    if (typedPathRejected_) {
        typedPathRejected_ = false;
        HidePlayerProblem();
    }
    const std::string found = SearchDrivesForPlayer();
    if (found.empty()) ShowNotice(tr(kNotFoundText).toStdString());
    return found;
}

std::string TForm1::TakeTypedAudioDirectory(std::string typed) {
    // A player's root stands for its audio directory, as veziz takes it.
    if (const std::string audio = AudioDirectoryOf(typed); audio != typed) {
        EditDir->setText(Q(audio));
        typed = EditDir->text().toStdString();
    }
    EditDir->setModified(false);
    if (typedPathRejected_) {
        typedPathRejected_ = false;
        HidePlayerProblem();
    }
    SetPlayerControlsEnabled(true);
    if (loadingPlayer_ > 0)
        shownAudioDir_ = typed;
    else if (typed != shownAudioDir_)
        QueueReloadPlayer();  // another player, or this one plugged in again
    return typed;
}

std::string TForm1::SearchDrivesForPlayer() {
    TStatusGuard searching(*this, tr(kSearchingText).toStdString());
    const std::string candidate = FindPlayerOnDrives([this] { ProcessPendingEvents(); });
    if (candidate.empty()) return {};
    EditDir->setText(Q(candidate));
    const std::string found = EditDir->text().toStdString();
    WriteRegString("Settings", "Path", found);
    SetPlayerControlsEnabled(true);
    RefreshAll(this);
    RefreshPlaylists();
    return found;
}

void TForm1::ForgetPlayerShown() {
    // No player: no usage to show, and no database to complain about.
    if (!StatusBar1->PanelText(1).isEmpty()) SetPanelText(1, "");
    if (shownAudioDir_.empty()) return;
    shownAudioDir_.clear();
    FollowShownFolder();
    if (!typedPathRejected_) HidePlayerProblem();
}

void TForm1::SetPlayerControlsEnabled(bool enabled) {
    if (!enabled) {
        // Qt hands the focus of a widget being disabled to the next one in the tab
        // order, which is EditDir after these three; the window would then seem to
        // be typing a path and never search again. The focus goes nowhere instead.
        QWidget* focused = focusWidget();
        for (QWidget* control : {static_cast<QWidget*>(ListView1), static_cast<QWidget*>(ButtonRebuild),
                                 static_cast<QWidget*>(TreeViewPlaylists)}) {
            if (focused && (focused == control || control->isAncestorOf(focused))) focused->clearFocus();
        }
    }
    ListView1->setEnabled(enabled);
    playerControlsEnabled_ = enabled;
    ButtonEject->setVisible(enabled);
    Eject1->setEnabled(enabled);
    UpdateRebuildEnabled();
    TreeViewPlaylists->setEnabled(enabled);
}

}  // namespace velmora
