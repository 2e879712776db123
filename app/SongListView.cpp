/*
 * A QTreeView set up as a flat, multi-select, drag-only song list. The Columns table gives each
 * column's limits and starting width, and KeepWithinLimits enforces those limits on every resize.
 * Selections are read in the order shown and, when the model is a proxy, mapped back to catalogue
 * rows. Drags carry the selected rows' file names. Key releases, finished drags and context menus
 * are handed to the owner through OnKeyUp, OnDragFinished and popupMenu_.
 */
#include "SongListView.h"

#include <QAbstractProxyModel>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "DragPayload.h"

namespace velmora {

// Fields after the caption are the minimum, maximum and starting width; -1 means no limit in
// ClampWidth. A maximum of 1 with width 0 keeps the image column effectively hidden and excludes
// it from fitting.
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
    {"Sample Rate (Hz)", -1, -1, 38},
    {"File Size (K)", -1, -1, 38},
};

TSongListView::TSongListView(QAbstractItemModel* model, QWidget* parent) : QTreeView(parent) {
    // -1 in columnImages_ means the column shows no header picture.
    std::fill(std::begin(columnImages_), std::end(columnImages_), -1);
    setModel(model);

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
    setAcceptDrops(false);     // files dropped from outside go to the window
    setSortingEnabled(false);  // rows are ordered by the catalogue, on a header click only

    QHeaderView* head = header();
    head->setSectionsMovable(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(0);  // per-column limits are kept below
    head->setSectionResizeMode(QHeaderView::Interactive);
    // A column fitted to its content looks at the rows in view and this many more,
    // not at the first thousand of a large player.
    head->setResizeContentsPrecision(kFitSampleRows);
    for (int i = 0; i < ColumnCount; ++i) head->resizeSection(i, Columns[i].DesignWidth);
    // Every later resize, including a user drag, is checked against the column's limits.
    connect(head, &QHeaderView::sectionResized, this, &TSongListView::KeepWithinLimits);

    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    // The inactive highlight colours are copied from the active ones.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

int TSongListView::columnCount() const {
    return header()->count();
}

// The maximum is applied before the minimum, and the result is never negative. For example, Title
// with width 4 becomes 10, and the image column with width 5 becomes 1.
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

int TSongListView::HeaderFitWidth(int column) const {
    if (column < 0 || column >= ColumnCount) return 0;
    // Columns capped at 1 pixel or less are never widened to fit their caption.
    if (Columns[column].MaxWidth >= 0 && Columns[column].MaxWidth <= 1) return Columns[column].DesignWidth;
    const QHeaderView* head = header();
    const int margin = head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
    const int mark = head->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, head);
    const QString caption = model()->headerData(column, Qt::Horizontal).toString();
    const int text = head->fontMetrics().horizontalAdvance(caption);
    // The fit width is caption width plus an icon and four header margins, at least the starting
    // width, then clamped. For example, a 60-pixel caption, 16-pixel icon and 3-pixel margin give
    // 88, which Artist raises to 100.
    return ClampWidth(column, qMax(Columns[column].DesignWidth, text + mark + 4 * margin));
}

void TSongListView::FitColumnToContent(int column) {
    if (column < 0 || column >= ColumnCount) return;
    if (Columns[column].MaxWidth >= 0 && Columns[column].MaxWidth <= 1) return;
    const int content = sizeHintForColumn(column);
    // Content width is capped at kFitMaxWidth, but the column never drops below the width its
    // caption needs.
    SetColumnWidth(column, qMax(HeaderFitWidth(column), qMin(content, kFitMaxWidth)));
}

void TSongListView::KeepWithinLimits(int column, int /*oldSize*/, int newSize) {
    if (column < 0 || column >= ColumnCount) return;
    const int allowed = ClampWidth(column, newSize);
    // resizeSection emits sectionResized again, this time with a value already within limits, so
    // the correction stops after one round.
    if (allowed != newSize) header()->resizeSection(column, allowed);
}

void TSongListView::SetColumnImage(int column, int imageIndex) {
    if (column < 0 || column >= ColumnCount) return;
    // An index outside the small image list means no picture.
    if (imageIndex < 0 || imageIndex >= smallImages_.size()) imageIndex = -1;
    // Returning early when nothing changed avoids a needless header update.
    if (columnImages_[column] == imageIndex) return;
    columnImages_[column] = imageIndex;
    model()->setHeaderData(column, Qt::Horizontal, imageIndex >= 0 ? smallImages_[imageIndex] : QIcon(),
                           Qt::DecorationRole);
}

int TSongListView::ColumnImage(int column) const {
    return column >= 0 && column < ColumnCount ? columnImages_[column] : -1;
}

std::vector<int> TSongListView::SelectedViewRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    // selectedRows yields one index per fully selected row, sorted here so rows come in the order
    // shown.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<size_t> TSongListView::SelectedRows() const {
    // The list may show the catalogue's rows sorted and filtered: each row shown
    // is taken back to the catalogue's row, the order shown kept.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model());
    std::vector<size_t> rows;
    for (int row : SelectedViewRows()) {
        const QModelIndex shown = model()->index(row, 0);
        rows.push_back(static_cast<size_t>(proxy ? proxy->mapToSource(shown).row() : row));
    }
    return rows;
}

QPixmap TSongListView::DragPicture() const {
    const QIcon song = smallImages_.isEmpty() ? QIcon() : smallImages_.front();
    const int size = 16, offset = 5;
    QPixmap picture(size + offset, size + offset);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // For a multi-row drag, a second icon is drawn offset behind the first, so the picture shows a
    // small stack.
    if (dragCursor_ == crMultiDrag) painter.drawPixmap(offset, 0, song.pixmap(size, size));
    painter.drawPixmap(0, dragCursor_ == crMultiDrag ? offset : 0, song.pixmap(size, size));
    return picture;
}

void TSongListView::contextMenuEvent(QContextMenuEvent* event) {
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QTreeView::contextMenuEvent(event);
    }
}

void TSongListView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its release on some platforms; one release is one key up.
    if (!event->isAutoRepeat() && OnKeyUp) OnKeyUp(event->key());
    QTreeView::keyReleaseEvent(event);
}

void TSongListView::startDrag(Qt::DropActions /*supportedActions*/) {
    const std::vector<int> rows = SelectedViewRows();
    if (rows.empty()) return;
    QStringList fileNames;
    // Column 1 holds the file name of each selected row.
    for (int row : rows) fileNames << model()->index(row, 1).data().toString();
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeSongRowsMimeData(PayloadOwner, fileNames));
    drag->setPixmap(DragPicture());
    // The rows stay where they are whatever the target does with them.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (OnDragFinished) OnDragFinished(action);
}

}  // namespace velmora
