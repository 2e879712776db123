#include "PlaylistTreeView.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace velmora {

TPlaylistTreeView::TPlaylistTreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(DesignIndent);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TPlaylistTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QTreeWidget::contextMenuEvent(event);
    }
}

}  // namespace velmora
