// The handlers that bind the window to the catalogue: each turns a Qt event of
// a control, under the form's handler name, into a call of the catalogue named
// for what it does (docs/glossary.md pairs them). What the handlers decide
// (which rows, which SQL, which order) is the catalogue's.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <cstdlib>

#include "AboutBox.h"
#include "Controls.h"
#include "DragPayload.h"
#include "Main.h"
#include "PlayerEject.h"
#include "PlaylistItemModel.h"
#include "PlaylistTreeView.h"
#include "PreferencesDialog.h"
#include "SongListItemModel.h"
#include "SongListProxy.h"
#include "SongListView.h"
#include "core/PlayerDatabase.h"
#include "platform/Files.h"

namespace velmora {

// Every control of the window is tied to its handler here, either by a Qt connection whose context
// is the form or by a callback the custom views call; each lambda only forwards to the named
// handler.
void TForm1::BindCatalogue() {
    // Song list.
    ListView1->PayloadOwner = this;
    // Qt reports the logical section, which stays fixed when the user drags a column elsewhere; it
    // is turned into the visual position, so the catalogue is asked to sort by the column as it is
    // shown. For example, a section moved from third place to first reaches ListView1ColumnClick
    // as 0.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
        ListView1ColumnClick(ListView1->header()->visualIndex(logicalIndex));
    });
    // The drag cursor follows the number of selected rows, so it is updated on every change of the
    // selection.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListView1SelectItem(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    // The submenu is built again just before it opens, so it always lists the play lists the
    // catalogue holds at that moment.
    connect(AddToPlaylist1, &QMenu::aboutToShow, this, [this] { AddToPlaylist1Popup(); });
    ListView1->OnKeyUp = [this](int key) { ListView1KeyUp(key); };
    ListView1->OnDragFinished = [this](Qt::DropAction action) {
        // A drop that a target took is handled by that target; one that none took
        // ends here with no effect.
        if (action == Qt::IgnoreAction) ListView1EndDrag(TDropTarget::None, {});
    };

    // Play list tree.
    TreeViewPlaylists->PayloadOwner = this;
    // The catalogue's answer is returned to the tree as the result of OnEditing.
    TreeViewPlaylists->OnEditing = [this](TPlaylistNode* node) { return TreeViewPlaylistsEditing(node); };
    // The text is passed by reference so that a label the catalogue changed while committing goes
    // back to the tree's editor.
    TreeViewPlaylists->OnEdited = [this](TPlaylistNode* node, QString& text) {
        TreeViewPlaylistsEdited(node, text);
    };
    TreeViewPlaylists->OnEditCancelled = [this] { TreeViewPlaylistsEditCancelled(); };
    TreeViewPlaylists->OnKeyUp = [this](int key) { TreeViewPlaylistsKeyUp(key); };
    connect(Delete2, &QAction::triggered, this, [this] { Delete2Click(); });
    connect(NewPlaylist2, &QAction::triggered, this, [this] { NewPlaylist2Click(); });
    connect(Rename2, &QAction::triggered, this, [this] { Rename2Click(); });
    connect(Export2, &QAction::triggered, this, [this] { Export2Click(); });
    connect(ExportAll2, &QAction::triggered, this, [this] { ExportAll2Click(); });
    connect(PopupMenuTreeViewPlaylists, &QMenu::aboutToShow, this,
            [this] { PopupMenuTreeViewPlaylistsPopup(); });
    // The tree asks this while a drag moves over it, and the catalogue's rule decides the answer.
    TreeViewPlaylists->OnDragOver = [this](TDragSource source, const QPoint& point) {
        return TreeViewPlaylistsDragOver(source, point);
    };
    TreeViewPlaylists->OnDrop = [this](TDragSource source, const QPoint& point) {
        // The drop's work runs once the drag is over, as the source's end of drag.
        const TDropTarget target = TDropTarget::PlaylistTree;
        // A queued call runs only after the drop event has returned, so the drag has finished
        // before any song or node moves. The source, point and target are captured by value
        // because the drop's arguments do not outlive it.
        QMetaObject::invokeMethod(
            this,
            [this, source, point, target] {
                if (source == TDragSource::SongList)
                    ListView1EndDrag(target, point);
                else
                    TreeViewPlaylistsEndDrag(target, point);
            },
            Qt::QueuedConnection);
    };
    // Files from outside go into the play list under the drop point instead of ending a drag of
    // the window.
    TreeViewPlaylists->OnFilesDropped = [this](const std::vector<std::string>& paths, const QPoint& point) {
        QueueDroppedFiles(paths, TreeViewPlaylists->PlaylistAt(point));
    };
    // The tree's own drag ends here only when no target took it, just as the song list's does.
    TreeViewPlaylists->OnDragFinished = [this](Qt::DropAction action) {
        if (action == Qt::IgnoreAction) TreeViewPlaylistsEndDrag(TDropTarget::None, {});
    };

    // The trash takes every drag of the window. Files from outside are refused:
    // the trash is no way to copy, and deleting a file of the user's is not its job.
    ImageTrash->OnDragOver = [this](const QMimeData* mime) {
        // Only a payload this form can read is accepted. Since ImageTrashDragOver always answers
        // true, each such payload is offered as a move, and everything else is refused.
        if (ReadDragPayload(mime, this)) return ImageTrashDragOver() ? Qt::MoveAction : Qt::IgnoreAction;
        return Qt::IgnoreAction;
    };
    ImageTrash->OnDrop = [this](const QMimeData* mime) {
        // The source is copied out of the payload before queuing, so the queued call keeps nothing
        // of the MIME data.
        if (const std::optional<TDragPayload> payload = ReadDragPayload(mime, this)) {
            const TDragSource source = payload->Source;
            QMetaObject::invokeMethod(
                this,
                [this, source] {
                    if (source == TDragSource::SongList)
                        ListView1EndDrag(TDropTarget::Trash, {});
                    else
                        TreeViewPlaylistsEndDrag(TDropTarget::Trash, {});
                },
                Qt::QueuedConnection);
        }
    };

    // The rebuild button and the menu entry lead to the same handler.
    connect(ButtonRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
}

// Only Backspace and Delete count as editing keys; every other key maps to Other, which the key
// handlers pass on without asking for confirmation.
TEditKey TForm1::EditKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Backspace:
            return TEditKey::Backspace;
        case Qt::Key_Delete:
            return TEditKey::Delete;
        default:
            return TEditKey::Other;
    }
}

// Any mark other than the two sort directions yields -1.
int TForm1::SortMarkImage(TSortMark mark) {
    // Positions of "sort-up" and "sort-down" in SmallIconsImageList.
    switch (mark) {
        case TSortMark::Ascending:
            return 5;
        case TSortMark::Descending:
            return 6;
        default:
            return -1;
    }
}

// --- Buttons, timer, panel ---

void TForm1::ButtonRebuildClick() {
    // The question and the rebuild take the focus on their way; it comes back where it was.
    TFocusKeeper focus(*this);
    // The refusal is tested first, so the user is never asked to confirm a rebuild that could not
    // start now.
    if (RefuseWhileWorkRuns(TWorkKind::Rebuild) || !ConfirmRebuild()) return;
    // The guard is held until the handler ends, so it covers the rebuild and the display updates
    // that follow it.
    TLoadingPlayer loading(*this);
    // The player on show is adopted before the rebuild, so the catalogue rebuilds that player's
    // database.
    AdoptShownPlayer();
    const TWorkOutcome outcome = Catalogue->RebuildDatabase();
    // The rebuild replaces the rows, so the column widths are fitted again before the outcome is
    // shown.
    FitColumnsToContent();
    ShowWorkOutcome(outcome);
    ShowDatabaseState();
}

void TForm1::Panel1DblClick() {
    // The dump is given the catalogue's runner and the audio directory that FindAudioDirectory
    // finds.
    DumpPlayerDatabase(Catalogue->Runner, FindAudioDirectory());
}

// --- Menu bar ---

void TForm1::RebuildDatabase1Click() {
    // The menu entry takes the same refusal, confirmation and focus path as the button.
    ButtonRebuildClick();
}

void TForm1::Refresh1Click() {
    // The keeper returns the focus to where it was after the refresh.
    TFocusKeeper focus(*this);
    RefreshAll(this);
}

void TForm1::CopyToPlayer1Click() {
    std::vector<std::string> paths;
    // When a hook is set, its list is used instead of the chooser and goes through the same empty
    // check below.
    if (ChooseFilesHook) {
        paths = ChooseFilesHook();
    } else {
        // Songs, play list files and folders alike: a folder is taken as it is
        // chosen, where the chooser would otherwise open it.
        QFileDialog chooser(this, tr("Copy to player"));
        chooser.setFileMode(QFileDialog::ExistingFiles);
        // Qt's own chooser is used instead of the desktop's.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setNameFilters(
            {tr("Songs and play lists (*.mp3 *.wma *.m3u *.MP3 *.WMA *.M3U)"), tr("All files (*)")});
        chooser.setLabelText(QFileDialog::Accept, tr("Copy"));
        // A cancelled chooser copies nothing.
        if (chooser.exec() != QDialog::Accepted) return;
        for (const QString& path : chooser.selectedFiles()) paths.push_back(path.toStdString());
    }
    // An empty list, for example from a hook that returned none, starts no copy.
    if (!paths.empty()) WMDropFiles(paths);
}

void TForm1::Eject1Click() {
    // The player's files must not go while work writes them.
    if (BusyCount > 0 || WorkCount > 0 || Catalogue->WorkUnderWay()) {
        ShowMessage(tr("The player cannot be ejected now"),
                    tr("Work on the player is under way. Eject it once that work is done."));
        return;
    }
    // The shown player's directory comes first; only when it is empty is the text of EditDir used.
    const std::string audioDir = shownAudioDir_.empty() ? EditDir->text().toStdString() : shownAudioDir_;
    // With no directory or no ejector the handler returns without a message.
    if (audioDir.empty() || !Ejector) return;
    QString error;
    bool ejected;
    {
        // The guard covers only the eject call, so it is released before any message box opens.
        TBusyGuard busy(*this);
        ejected = Ejector->Eject(QString::fromStdString(audioDir), error);
    }
    if (!ejected) {
        ShowMessage(tr("The player could not be ejected"), error);
        return;
    }
    // Nothing of the player stays in the lists, and nothing reads it any more.
    Catalogue->ForgetShownPlayer();
    ForgetPlayerShown();
    // The player controls stay disabled until something enables them again.
    SetPlayerControlsEnabled(false);
    ShowNotice(tr("Ejected. The player can be unplugged.").toStdString());
    ShowMessage(tr("The player can be unplugged now"),
                tr("%1 is no longer mounted.").arg(QString::fromStdString(audioDir)), {}, false);
}

void TForm1::Quit1Click() {
    close();
}

// The shared Delete entry acts on the play list tree only when the tree has the focus; otherwise
// it deletes songs.
void TForm1::Delete3Click() {
    if (TreeViewPlaylists->hasFocus())
        Delete2Click();
    else
        Delete1Click();
}

// A focused line edit gets its text selected; in every other case the selection goes to all rows
// of the song list.
void TForm1::SelectAll1Click() {
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()))
        edit->selectAll();
    else
        ListView1->selectAll();
}

void TForm1::Find1Click() {
    // The filter's text is selected as well, so typing replaces the old filter.
    EditFilter->setFocus(Qt::ShortcutFocusReason);
    EditFilter->selectAll();
}

void TForm1::Preferences1Click() {
    TPreferencesDialog dialog(this);
    // Settings are saved only when the dialog is accepted; a cancel discards them.
    if (dialog.exec() == QDialog::Accepted) dialog.Save();
}

void TForm1::About1Click() {
    QMessageBox::about(this, tr("About Velmora Veziz"), AboutText());
}

void TForm1::EditFilterChange(const QString& text) {
    // Each change of the text filters the song list at once through the proxy.
    songListProxy_->SetFilterText(text);
}

// The widget that has the focus at construction is remembered; it may be null when nothing had the
// focus.
TForm1::TFocusKeeper::TFocusKeeper(TForm1& form) : Form(form), Focused(form.focusWidget()) {}

TForm1::TFocusKeeper::~TFocusKeeper() {
    // The focus is restored only to a widget that is still enabled and visible, and not at all
    // when none was remembered.
    if (Focused && Focused->isEnabled() && Focused->isVisible()) Focused->setFocus(Qt::OtherFocusReason);
}

// --- Song list ---

void TForm1::ListView1ColumnClick(int column) {
    // The list sorts what it shows with the catalogue's comparison; the rows
    // stay where the catalogue keeps them.
    Catalogue->ChooseSortColumn(column);
    // The catalogue's new choice is applied to the proxy and to the column marks.
    SortSongList();
}

void TForm1::SortSongList() {
    const int sortColumn = Catalogue->SortColumn;
    // SortColumn 0 means no sorting and gives the proxy -1; any other value is a column counted
    // from 1 with its sign dropped here, so 3 and -3 both sort by proxy column 2.
    songListProxy_->SortByColumn(sortColumn == 0 ? -1 : std::abs(sortColumn) - 1);
    ShowSortMarks();
}

void TForm1::ShowSortMarks() {
    // Every column is updated, so a mark left on a column that is no longer sorted is cleared as
    // well.
    for (int column = 0; column < ListView1->columnCount(); ++column)
        ListView1->SetColumnImage(column, SortMarkImage(Catalogue->SortMarkOf(column)));
}

int TForm1::ListView1Compare(size_t row1, size_t row2) {
    // View rows are mapped to the catalogue's held rows before comparing, so the comparison sees
    // the catalogue's own data.
    return Catalogue->CompareSongRows(Catalogue->SongList.HeldRow(row1), Catalogue->SongList.HeldRow(row2));
}

void TForm1::ListView1SelectItem() {
    const size_t selected = ListView1->selectionModel()->selectedRows().size();
    // No row or one row gives the single drag cursor, and two or more give the multiple one.
    ListView1->SetDragCursor(selected <= 1 ? TSongListView::crDrag : TSongListView::crMultiDrag);
}

void TForm1::Delete1Click() {
    // The selection is read before the question, so the confirmed rows are the ones deleted.
    const std::vector<size_t> rows = ListView1->SelectedRows();
    if (RefuseWhileWorkRuns(TWorkKind::Deletion) || !ConfirmSongDeletion(rows)) return;
    ShowWorkOutcome(Catalogue->DeleteSongs(rows));
}

void TForm1::AddToPlaylist1Popup() {
    // The old entries are removed first; otherwise every opening would add the list again.
    AddToPlaylist1->clear();
    const TPlaylistTree& tree = Catalogue->Playlists;
    for (size_t i = 0; i < tree.TopLevelCount(); ++i) {
        TPlaylistNode* playlist = tree.TopLevel(i);
        // "&" would read as a mnemonic; "&&" shows it as it is.
        QAction* item =
            AddToPlaylist1->addAction(QString::fromStdString(playlist->Label()).replace('&', "&&"));
        // The raw node pointer is captured, and AddToPlaylistClick checks it again before using
        // it.
        connect(item, &QAction::triggered, this, [this, playlist] { AddToPlaylistClick(playlist); });
    }
    // The separator appears only when play lists stand above it.
    if (tree.TopLevelCount() > 0) AddToPlaylist1->addSeparator();
    QAction* fresh = AddToPlaylist1->addAction(tr("New play list"));
    fresh->setObjectName(QStringLiteral("NewPlaylist1"));
    // A null play list asks the catalogue for a new play list holding the songs.
    connect(fresh, &QAction::triggered, this, [this] { AddToPlaylistClick(nullptr); });
    // The entries are built even when nothing is selected, but the submenu is disabled then.
    AddToPlaylist1->setEnabled(!ListView1->SelectedRows().empty());
}

void TForm1::AddToPlaylistClick(TPlaylistNode* playlist) {
    // The tree may have been rebuilt while the menu was open.
    if (playlist && !Catalogue->Playlists.Contains(playlist)) return;
    // The songs go in as a drop on the tree, with the chosen play list as the node under the drop.
    ShowEditOutcome(
        Catalogue->DropSelectedSongs(TDropTarget::PlaylistTree, playlist, ListView1->SelectedRows()));
}

void TForm1::ListView1KeyUp(int key) {
    const std::vector<size_t> rows = ListView1->SelectedRows();
    const TEditKey editKey = EditKey(key);
    // Only an editing key asks for confirmation; for it, a refusal or a "no" ends the handler
    // before the catalogue is called.
    if (editKey != TEditKey::Other &&
        (RefuseWhileWorkRuns(TWorkKind::Deletion) || !ConfirmSongDeletion(rows)))
        return;
    // The catalogue receives every key, Other included, but only an editing key's outcome is
    // shown.
    const TWorkOutcome outcome = Catalogue->SongListKeyReleased(editKey, rows);
    if (editKey != TEditKey::Other) ShowWorkOutcome(outcome);
}

bool TForm1::ImageTrashDragOver() {
    // The trash takes every drag that carries this window's payload.
    return true;
}

// --- Play list tree ---

bool TForm1::TreeViewPlaylistsEditing(TPlaylistNode* node) {
    return Catalogue->BeginPlaylistRename(node);
}

void TForm1::TreeViewPlaylistsEdited(TPlaylistNode* node, QString& text) {
    std::string label = text.toStdString();
    ShowEditOutcome(Catalogue->CommitPlaylistRename(node, label));
    // The catalogue may change the label while committing, and the changed label is written back
    // into the text the tree shows.
    text = QString::fromStdString(label);
}

void TForm1::TreeViewPlaylistsEditCancelled() {
    Catalogue->CancelPlaylistRename();
}

void TForm1::TreeViewPlaylistsKeyUp(int key) {
    TPlaylistNode* selected = TreeViewPlaylists->SelectedNode();
    const TEditKey editKey = EditKey(key);
    // While a rename is under way, Backspace and Delete belong to the editor, so neither a refusal
    // nor a deletion question is raised.
    if (editKey != TEditKey::Other && !Catalogue->Playlists.RenameInProgress &&
        (RefuseWhileWorkRuns(TWorkKind::PlaylistEdit) || !ConfirmPlaylistDeletion(selected)))
        return;
    // The outcome is shown for every key, not only for the editing ones.
    ShowEditOutcome(Catalogue->PlaylistTreeKeyReleased(editKey, selected));
}

void TForm1::Delete2Click() {
    TPlaylistNode* selected = TreeViewPlaylists->SelectedNode();
    if (RefuseWhileWorkRuns(TWorkKind::PlaylistEdit) || !ConfirmPlaylistDeletion(selected)) return;
    ShowEditOutcome(Catalogue->DeletePlaylistNode(selected));
}

void TForm1::NewPlaylist2Click() {
    // A drop of no songs on no node makes a new, empty play list.
    const TWorkOutcome made = Catalogue->DropSongsOnTree(nullptr, {});
    // A play list that could not be stored is not shown, nor edited.
    if (!made.Done()) {
        ShowWorkOutcome(made);
        return;
    }
    const TPlaylistTree& tree = Catalogue->Playlists;
    // The new play list is taken to be the last top-level node; it is selected and its editor
    // opened, so the user can name it at once.
    if (tree.TopLevelCount() == 0) return;
    const QModelIndex index =
        TreeViewPlaylists->PlaylistModel()->IndexOf(tree.TopLevel(tree.TopLevelCount() - 1));
    TreeViewPlaylists->setCurrentIndex(index);
    TreeViewPlaylists->edit(index);
}

void TForm1::Rename2Click() {
    const QModelIndex index = TreeViewPlaylists->currentIndex();
    // Renaming needs a current node; with none the entry does nothing.
    if (index.isValid()) TreeViewPlaylists->edit(index);
}

void TForm1::PopupMenuTreeViewPlaylistsPopup() {
    const TPlaylistNode* selected = TreeViewPlaylists->SelectedNode();
    // Renaming is offered only for play list nodes, while deleting and exporting are offered for
    // any selected node.
    Rename2->setEnabled(selected && selected->IsPlaylist());
    Delete2->setEnabled(selected != nullptr);
    Export2->setEnabled(selected != nullptr);
    ExportAll2->setEnabled(Catalogue->Playlists.TopLevelCount() > 0);
}

void TForm1::Export2Click() {
    TPlaylistNode* playlist = TreeViewPlaylists->SelectedNode();
    // A child node is replaced by its parent, one level up, so the export covers the play list
    // that holds it.
    if (playlist && playlist->Parent()) playlist = playlist->Parent();
    if (!playlist) return;
    // The id is kept because the node pointer may go stale while the chooser is open.
    const uint64_t nodeId = playlist->Id();
    QFileDialog dialog(this, tr(kExportPlaylistTitle));
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    // Qt's own chooser: the same on every desktop, and one a test can answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Both filter texts are kept, so the chosen filter can be compared with them after the dialog
    // closes.
    const QString ansi = tr(kM3uFilter), utf8 = tr(kM3u8Filter);
    dialog.setNameFilters({ansi, utf8});
    // The suggested name is made from the label in the Windows-1252 form.
    dialog.selectFile(QString::fromStdString(M3uFileNameOf(playlist->Label(), TM3uEncoding::Windows1252)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // A name without the extension takes the chosen type's; the extension decides the code page.
    QString path = dialog.selectedFiles().constFirst();
    // For example, "mix" saved under the UTF-8 filter becomes "mix.m3u8", while "mix.M3U" keeps
    // its extension and is written as Windows-1252.
    if (!path.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive))
        path += dialog.selectedNameFilter() == utf8 ? QStringLiteral(".m3u8") : QStringLiteral(".m3u");
    const bool asUtf8 = path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
    // The tree may have been rebuilt while the chooser was open.
    playlist = Catalogue->Playlists.Find(nodeId);
    if (!playlist) return;
    // The found node is the one passed to the export, not the pointer taken before the dialog
    // opened.
    ExportPlaylistTo(playlist, path.toStdString(), asUtf8 ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252);
}

void TForm1::ExportAll2Click() {
    QFileDialog dialog(this, tr(kExportAllPlaylistsTitle));
    dialog.setObjectName(QStringLiteral("ExportAllDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog is the check box's parent, so the check box is destroyed with it.
    auto* utf8 = new QCheckBox(tr(kExportUtf8Choice), &dialog);
    utf8->setObjectName(QStringLiteral("Utf8Choice"));
    // The check box is added only when the layout is a grid; otherwise it is never shown, stays
    // unchecked, and the export uses Windows-1252.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(utf8, grid->rowCount(), 0, 1, -1);
    // A cancelled dialog or an empty selection exports nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ExportPlaylistsTo(dialog.selectedFiles().constFirst().toStdString(),
                      utf8->isChecked() ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252);
}

void TForm1::ExportPlaylistTo(TPlaylistNode* playlist, const std::string& path, TM3uEncoding encoding) {
    // The node must still belong to the tree; otherwise the export is dropped without a notice.
    if (!playlist || !Catalogue->Playlists.Contains(playlist)) return;
    ShowNotice(ExportOutcomeText(Catalogue->ExportPlaylist(playlist->Data(), path, encoding), path));
}

void TForm1::ExportPlaylistsTo(const std::string& folder, TM3uEncoding encoding) {
    // The notice names the folder, and the text for it comes from the catalogue's outcome.
    ShowNotice(ExportOutcomeText(Catalogue->ExportPlaylists(folder, encoding), folder));
}

// --- Drag and drop inside the window ---

bool TForm1::TreeViewPlaylistsDragOver(TDragSource source, const QPoint& point) {
    // The dragged node is taken to be the tree's selected node, and the target node is the one
    // under the point.
    return TCatalogue::TreeAcceptsDrag(source, TreeViewPlaylists->SelectedNode(),
                                       TreeViewPlaylists->NodeAt(point));
}

void TForm1::ListView1EndDrag(TDropTarget target, const QPoint& point) {
    // A node is looked up only for a drop on the tree; the trash and an untaken drag pass null.
    TPlaylistNode* nodeAtPoint =
        target == TDropTarget::PlaylistTree ? TreeViewPlaylists->NodeAt(point) : nullptr;
    const std::vector<size_t> rows = ListView1->SelectedRows();
    // Only the trash asks for confirmation, because only there are the songs deleted.
    if (target == TDropTarget::Trash &&
        (RefuseWhileWorkRuns(TWorkKind::Deletion) || !ConfirmSongDeletion(rows)))
        return;
    const TWorkOutcome outcome = Catalogue->DropSelectedSongs(target, nodeAtPoint, rows);
    // A deletion's outcome is shown as work, while a drop on the tree or an untaken drag is shown
    // as an edit.
    if (target == TDropTarget::Trash)
        ShowWorkOutcome(outcome);
    else
        ShowEditOutcome(outcome);
}

void TForm1::TreeViewPlaylistsEndDrag(TDropTarget target, const QPoint& point) {
    TPlaylistNode* nodeAtPoint =
        target == TDropTarget::PlaylistTree ? TreeViewPlaylists->NodeAt(point) : nullptr;
    // The node dragged is read when the queued call runs, as the tree's selected node at that
    // time.
    TPlaylistNode* dragged = TreeViewPlaylists->SelectedNode();
    if (target == TDropTarget::Trash &&
        (RefuseWhileWorkRuns(TWorkKind::PlaylistEdit) || !ConfirmPlaylistDeletion(dragged)))
        return;
    // Every target, the trash and an untaken drag included, ends in the catalogue's
    // DropPlaylistNode.
    ShowEditOutcome(Catalogue->DropPlaylistNode(target, dragged, nodeAtPoint));
}

}  // namespace velmora
