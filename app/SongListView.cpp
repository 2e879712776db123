#include "SongListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>

namespace velmora {

const TSongListColumn TSongListView::Columns[ColumnCount] = {
    {"ImageColumn", -1, 1, 0},
    {"File Name", 10, -1, 200},
    {"Title", 10, -1, 200},
    {"Artist", 10, -1, 100},
    {"Album", 10, -1, 38},
    {"Track", 10, -1, 38},
    {"Genre", 10, -1, 38},
    {"Length (Seconds)", 10, -1, 38},
    {"Year", -1, -1, 38},
    {"Bitrate (Kbit/sec)", -1, -1, 38},
    {"Sample Rate (MHz)", -1, -1, 38},
    {"File Size (K)", -1, -1, 38},
};

TSongListView::TSongListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(ColumnCount);
    QStringList captions;
    for (const TSongListColumn& column : Columns) captions << QString::fromUtf8(column.Caption);
    setHeaderLabels(captions);

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSortingEnabled(false);  // rows are ordered by the catalogue, on a header click only

    QHeaderView* head = header();
    head->setSectionsMovable(false);
    head->setSectionsClickable(true);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(0);  // per-column limits are kept below
    head->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < ColumnCount; ++i) head->resizeSection(i, Columns[i].DesignWidth);
    connect(head, &QHeaderView::sectionResized, this, &TSongListView::KeepWithinLimits);

    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

int TSongListView::ClampWidth(int column, int width) {
    const TSongListColumn& limits = Columns[column];
    if (limits.MaxWidth >= 0 && width > limits.MaxWidth) width = limits.MaxWidth;
    if (limits.MinWidth >= 0 && width < limits.MinWidth) width = limits.MinWidth;
    return qMax(0, width);
}

int TSongListView::ColumnWidth(int column) const {
    return header()->sectionSize(column);
}

void TSongListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount) return;
    header()->resizeSection(column, ClampWidth(column, width));
}

void TSongListView::KeepWithinLimits(int column, int /*oldSize*/, int newSize) {
    if (column < 0 || column >= ColumnCount) return;
    const int allowed = ClampWidth(column, newSize);
    if (allowed != newSize) header()->resizeSection(column, allowed);
}

void TSongListView::SetColumnImage(int column, int imageIndex) {
    if (column < 0 || column >= ColumnCount) return;
    QTreeWidgetItem* head = headerItem();
    if (imageIndex >= 0 && imageIndex < smallImages_.size()) {
        head->setIcon(column, smallImages_[imageIndex]);
        head->setData(column, Qt::UserRole, imageIndex);
    } else {
        head->setIcon(column, QIcon());
        head->setData(column, Qt::UserRole, -1);
    }
}

int TSongListView::ColumnImage(int column) const {
    const QVariant index = headerItem()->data(column, Qt::UserRole);
    return index.isValid() ? index.toInt() : -1;
}

void TSongListView::contextMenuEvent(QContextMenuEvent* event) {
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QTreeWidget::contextMenuEvent(event);
    }
}

}  // namespace velmora
