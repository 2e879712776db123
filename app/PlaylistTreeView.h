// The play list tree: play lists on the first level, their songs below,
// play list names editable in place, nodes dragged automatically, and a drop
// target for songs from the song list and entries of the tree itself. It
// renders the catalogue's tree through TPlaylistItemModel; whether an edit may
// begin, what a committed or cancelled edit does, which drops are accepted and
// what they do is asked of the window through the callbacks below.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "core/Catalogue.h"

class QMenu;

namespace velmora {

class TPlaylistItemModel;
class TPlaylistLabelDelegate;

class TPlaylistTreeView : public QTreeView {
    Q_OBJECT
  public:
    static constexpr int DesignIndent = 19;

    explicit TPlaylistTreeView(TPlaylistItemModel* model, QWidget* parent = nullptr);

    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

    TPlaylistItemModel* PlaylistModel() const { return playlists_; }
    // The selected node, or nullptr.
    TPlaylistNode* SelectedNode() const;
    // The node at a point of the viewport (the tree's hit test), or nullptr.
    TPlaylistNode* NodeAt(const QPoint& point) const;
    // The play list at a viewport point: the node there, or the play list of the
    // entry there; nullptr over empty space.
    TPlaylistNode* PlaylistAt(const QPoint& point) const;
    // The play list framed during a drag of files from outside; nullptr when none.
    TPlaylistNode* FileDropPlaylist() const;
    // Whether a label editor is open.
    bool IsEditing() const;

    // The window whose drags these are (see DragPayload.h).
    const void* PayloadOwner = nullptr;
    // May the label of node be edited? Asked when an editor is about to open.
    std::function<bool(TPlaylistNode* node)> OnEditing;
    // A committed edit: text is the edited label; the handler sets the label.
    std::function<void(TPlaylistNode* node, QString& text)> OnEdited;
    // An edit that ended without being committed (Escape, or the tree rebuilt under it).
    std::function<void()> OnEditCancelled;
    // A key was released (auto-repeat left out); the Qt key code.
    std::function<void(int key)> OnKeyUp;
    // Does the tree accept a drag from source at this viewport point?
    std::function<bool(TDragSource source, const QPoint& point)> OnDragOver;
    // A drag from source was dropped at this viewport point.
    std::function<void(TDragSource source, const QPoint& point)> OnDrop;
    // Files or folders from outside were dropped on the tree at this viewport point.
    std::function<void(const std::vector<std::string>& paths, const QPoint& point)> OnFilesDropped;
    // A drag of the selected node ended; Qt::IgnoreAction when no target took it.
    std::function<void(Qt::DropAction action)> OnDragFinished;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    friend class TPlaylistLabelDelegate;
    // Where a drop at point would land, for the indicator: above an entry, on a
    // play list, or after the last play list (empty space).
    void ShowDropHint(const QPoint& point, bool accepted);
    // Frames the play list under point for a drag of files; a negative point clears it.
    void ShowFileDropHint(const QPoint& point);
    void EditorOpened(TPlaylistNode* node);
    void EditorCommitted(QString& text);
    void EditorClosed();

    TPlaylistItemModel* playlists_;
    TPlaylistLabelDelegate* delegate_;
    QMenu* popupMenu_ = nullptr;
    QPersistentModelIndex editedIndex_;
    bool editorOpen_ = false;
    bool editCommitted_ = false;
    bool dropHintShown_ = false;
    // The play list that files from outside would be added to, framed during their drag.
    QPersistentModelIndex fileDropIndex_;
    int lockDepth_ = 0;
    QPersistentModelIndex dropHintIndex_;
};

}  // namespace velmora
