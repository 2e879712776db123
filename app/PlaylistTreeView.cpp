#include "PlaylistTreeView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include "DragPayload.h"
#include "PlaylistItemModel.h"

namespace velmora {

// The label editor: asks the window before an editor opens, hands a committed
// text to the window instead of writing the model, and reports an editor that
// closed without a commit.
class TPlaylistLabelDelegate : public QStyledItemDelegate {
  public:
    explicit TPlaylistLabelDelegate(TPlaylistTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        TPlaylistNode* node = TPlaylistItemModel::NodeOf(index);
        if (!node || !view_->OnEditing || !view_->OnEditing(node)) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        view_->editedIndex_ = index;
        view_->editorOpen_ = true;
        view_->editCommitted_ = false;
        if (!editor) view_->EditorClosed();
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                      const QModelIndex& /*index*/) const override {
        QString text;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            text = line->text();
        else
            text = editor->property("text").toString();
        view_->EditorCommitted(text);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::destroyEditor(editor, index);
        view_->EditorClosed();
    }

  private:
    TPlaylistTreeView* view_;
};

TPlaylistTreeView::TPlaylistTreeView(TPlaylistItemModel* model, QWidget* parent)
    : QTreeView(parent), playlists_(model), delegate_(new TPlaylistLabelDelegate(this)) {
    setModel(model);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setIndentation(DesignIndent);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);  // drawn here: the tree's own rules decide where a drop lands

    // The tree sets expanded states when it is rebuilt; the user's clicks set them
    // in the tree, which keeps them across rebuilds by label.
    connect(model, &TPlaylistItemModel::NodeExpandedChanged, this,
            [this](const QModelIndex& index, bool expanded) { setExpanded(index, expanded); });
    // Rebuilds nest (a refresh inside a refresh): the tree paints again when the
    // outermost one ends.
    connect(model, &TPlaylistItemModel::UpdatesLockChanged, this, [this](bool locked) {
        lockDepth_ = locked ? lockDepth_ + 1 : qMax(0, lockDepth_ - 1);
        setUpdatesEnabled(lockDepth_ == 0);
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TPlaylistNode* node = TPlaylistItemModel::NodeOf(index))
            playlists_->Tree().SetExpanded(node, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TPlaylistNode* node = TPlaylistItemModel::NodeOf(index))
            playlists_->Tree().SetExpanded(node, false);
    });
    // A rebuild under an open editor closes it without a commit.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        EditorClosed();
        dropHintShown_ = false;
        dropHintIndex_ = QPersistentModelIndex();
    });
}

TPlaylistNode* TPlaylistTreeView::SelectedNode() const {
    if (!selectionModel()) return nullptr;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : TPlaylistItemModel::NodeOf(selected.front());
}

TPlaylistNode* TPlaylistTreeView::NodeAt(const QPoint& point) const {
    return TPlaylistItemModel::NodeOf(indexAt(point));
}

bool TPlaylistTreeView::IsEditing() const {
    return editorOpen_;
}

void TPlaylistTreeView::EditorCommitted(QString& text) {
    if (!editorOpen_ || editCommitted_) return;
    editCommitted_ = true;
    TPlaylistNode* node = editedIndex_.isValid() ? TPlaylistItemModel::NodeOf(editedIndex_) : nullptr;
    if (OnEdited) OnEdited(node, text);
}

void TPlaylistTreeView::EditorClosed() {
    if (!editorOpen_) return;
    const bool cancelled = !editCommitted_;
    editorOpen_ = false;
    editCommitted_ = false;
    editedIndex_ = QPersistentModelIndex();
    if (cancelled && OnEditCancelled) OnEditCancelled();
}

void TPlaylistTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu acts on the node under the pointer, as everywhere else.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex under = indexAt(event->pos());
        if (under.isValid()) setCurrentIndex(under);
    }
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QTreeView::contextMenuEvent(event);
    }
}

void TPlaylistTreeView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its release on some platforms; one release is one key up.
    if (!event->isAutoRepeat() && OnKeyUp) OnKeyUp(event->key());
    QTreeView::keyReleaseEvent(event);
}

void TPlaylistTreeView::startDrag(Qt::DropActions /*supportedActions*/) {
    // A press on a node selects it before the drag begins: the drag carries it.
    TPlaylistNode* node = SelectedNode();
    if (!node) return;
    const QString label = QString::fromStdString(node->Label());
    auto* drag = new QDrag(this);
    drag->setMimeData(MakePlaylistNodeMimeData(PayloadOwner, label, node->IsPlaylist()));
    const QFontMetrics metrics = fontMetrics();
    QPixmap picture(qMin(metrics.horizontalAdvance(label) + 8, 300), metrics.height() + 4);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(picture.rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(label, Qt::ElideRight, picture.width() - 8));
    }
    drag->setPixmap(picture);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (OnDragFinished) OnDragFinished(action);
}

void TPlaylistTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (ReadDragPayload(event->mimeData(), PayloadOwner) || !DroppedLocalPaths(event->mimeData()).empty()) {
        // Whether a drop here is accepted is decided point by point as the drag moves.
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void TPlaylistTreeView::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint point = event->position().toPoint();
    if (const std::optional<TDragPayload> payload = ReadDragPayload(event->mimeData(), PayloadOwner)) {
        const bool accepted = OnDragOver && OnDragOver(payload->Source, point);
        if (accepted) {
            event->setDropAction(payload->Source == TDragSource::SongList ? Qt::CopyAction : Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
        ShowDropHint(point, accepted);
        return;
    }
    if (!DroppedLocalPaths(event->mimeData()).empty()) {
        event->acceptProposedAction();
        ShowFileDropHint(point);
        return;
    }
    event->ignore();
}

void TPlaylistTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    ShowDropHint({}, false);
    ShowFileDropHint(QPoint(-1, -1));
    event->accept();
}

TPlaylistNode* TPlaylistTreeView::PlaylistAt(const QPoint& point) const {
    TPlaylistNode* node = NodeAt(point);
    return node && !node->IsPlaylist() ? node->Parent() : node;
}

TPlaylistNode* TPlaylistTreeView::FileDropPlaylist() const {
    return fileDropIndex_.isValid() ? TPlaylistItemModel::NodeOf(fileDropIndex_) : nullptr;
}

void TPlaylistTreeView::ShowFileDropHint(const QPoint& point) {
    const TPlaylistNode* playlist = point.x() < 0 ? nullptr : PlaylistAt(point);
    const QPersistentModelIndex at =
        playlist ? QPersistentModelIndex(playlists_->IndexOf(playlist)) : QPersistentModelIndex();
    if (at == fileDropIndex_) return;
    fileDropIndex_ = at;
    viewport()->update();
}

void TPlaylistTreeView::dropEvent(QDropEvent* event) {
    const QPoint point = event->position().toPoint();
    ShowDropHint({}, false);
    if (const std::optional<TDragPayload> payload = ReadDragPayload(event->mimeData(), PayloadOwner)) {
        // The rule is asked again at the very point of the drop.
        if (!OnDragOver || !OnDragOver(payload->Source, point)) {
            event->ignore();
            return;
        }
        event->setDropAction(payload->Source == TDragSource::SongList ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        if (OnDrop) OnDrop(payload->Source, point);
        return;
    }
    ShowFileDropHint(QPoint(-1, -1));
    const std::vector<std::string> paths = DroppedLocalPaths(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (OnFilesDropped) OnFilesDropped(paths, point);
}

void TPlaylistTreeView::ShowDropHint(const QPoint& point, bool accepted) {
    const bool shown = accepted;
    const QPersistentModelIndex at =
        accepted ? QPersistentModelIndex(indexAt(point)) : QPersistentModelIndex();
    if (shown == dropHintShown_ && at == dropHintIndex_) return;
    dropHintShown_ = shown;
    dropHintIndex_ = at;
    viewport()->update();
}

void TPlaylistTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (fileDropIndex_.isValid()) {
        // Files from outside: the play list they will be added to, filled and framed.
        QPainter painter(viewport());
        const QRect rect = visualRect(fileDropIndex_).adjusted(1, 1, -1, -1);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(60);
        painter.fillRect(rect, fill);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect);
    }
    if (!dropHintShown_) return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const TPlaylistNode* node =
        dropHintIndex_.isValid() ? TPlaylistItemModel::NodeOf(dropHintIndex_) : nullptr;
    if (node && node->IsPlaylist()) {
        // Onto a play list: the songs go to its end.
        painter.drawRect(visualRect(dropHintIndex_).adjusted(1, 1, -1, -1));
    } else if (node) {
        // Onto an entry: the songs go directly above it.
        const QRect rect = visualRect(dropHintIndex_);
        painter.drawLine(rect.left(), rect.top() + 1, viewport()->width(), rect.top() + 1);
    } else {
        // Onto empty space: a new play list after the last one.
        int y = 1;
        const int count = model()->rowCount();
        if (count > 0) {
            QModelIndex last = model()->index(count - 1, 0);
            const int children = model()->rowCount(last);
            if (isExpanded(last) && children > 0) last = model()->index(children - 1, 0, last);
            y = visualRect(last).bottom() + 2;
        }
        painter.drawLine(0, y, viewport()->width(), y);
    }
}

}  // namespace velmora
