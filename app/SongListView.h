// The song list: a report-style list of twelve columns with per-column width
// limits, several rows selectable, rows dragged automatically, read-only
// texts and a selection that stays visible without the focus. It renders the
// rows of its model; which rows there are and in which order is the
// catalogue's business. Header clicks, released keys and the end of a drag are
// handed to the window.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeView>
#include <cstddef>
#include <functional>
#include <vector>

class QMenu;

namespace velmora {

struct TSongListColumn {
    const char* Caption;
    int MinWidth;  // -1: no limit
    int MaxWidth;  // -1: no limit
    int DesignWidth;
};

class TSongListView : public QTreeView {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = 12;
    static const TSongListColumn Columns[ColumnCount];

    // The cursor a drag of the selected rows shows: one song or several.
    enum TDragCursor { crDrag, crMultiDrag };

    // model: twelve columns whose header texts are the captions.
    explicit TSongListView(QAbstractItemModel* model, QWidget* parent = nullptr);

    int columnCount() const;
    int ColumnWidth(int column) const;
    // Sets a column's width within its limits.
    void SetColumnWidth(int column, int width);
    // The width that shows a column's whole caption with room for a sort mark
    // (never below the design width).
    int HeaderFitWidth(int column) const;
    // Sizes a column to its caption and its texts, at most kFitMaxWidth wide.
    void FitColumnToContent(int column);
    static constexpr int kFitMaxWidth = 360;
    static constexpr int kFitSampleRows = 200;

    // The list's small images (the header marks use them) and a column's
    // header image: an index into them, or -1 for none.
    void SetSmallImages(const QList<QIcon>& images) { smallImages_ = images; }
    void SetColumnImage(int column, int imageIndex);
    int ColumnImage(int column) const;

    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

    // The selected rows as the catalogue numbers them, in display order.
    std::vector<size_t> SelectedRows() const;
    // The selected rows as the list shows them, top to bottom.
    std::vector<int> SelectedViewRows() const;

    TDragCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TDragCursor cursor) { dragCursor_ = cursor; }
    // The picture a drag shows under the pointer for the current drag cursor.
    QPixmap DragPicture() const;

    // The window whose drags these are (see DragPayload.h).
    const void* PayloadOwner = nullptr;
    // A key was released (auto-repeat left out); the Qt key code.
    std::function<void(int key)> OnKeyUp;
    // A drag of the selected rows ended; Qt::IgnoreAction when no target took it.
    std::function<void(Qt::DropAction action)> OnDragFinished;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    static int ClampWidth(int column, int width);
    void KeepWithinLimits(int column, int oldSize, int newSize);

    QList<QIcon> smallImages_;
    int columnImages_[ColumnCount];
    QMenu* popupMenu_ = nullptr;
    TDragCursor dragCursor_ = crDrag;
};

}  // namespace velmora
