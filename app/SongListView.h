// The song list: a report-style list of twelve columns with per-column width
// limits, several rows selectable, rows dragged automatically, read-only
// texts and a selection that stays visible without the focus. It renders
// rows; which rows it holds and in which order is the catalogue's business.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>

class QMenu;

namespace velmora {

struct TSongListColumn {
    const char* Caption;
    int MinWidth;  // -1: no limit
    int MaxWidth;  // -1: no limit
    int DesignWidth;
};

class TSongListView : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = 12;
    static const TSongListColumn Columns[ColumnCount];

    explicit TSongListView(QWidget* parent = nullptr);

    int ColumnWidth(int column) const;
    // Sets a column's width within its limits.
    void SetColumnWidth(int column, int width);

    // The list's small images (the header marks use them) and a column's
    // header image: an index into them, or -1 for none.
    void SetSmallImages(const QList<QIcon>& images) { smallImages_ = images; }
    void SetColumnImage(int column, int imageIndex);
    int ColumnImage(int column) const;

    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    static int ClampWidth(int column, int width);
    void KeepWithinLimits(int column, int oldSize, int newSize);

    QList<QIcon> smallImages_;
    QMenu* popupMenu_ = nullptr;
};

}  // namespace velmora
