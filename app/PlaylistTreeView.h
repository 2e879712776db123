// The play list tree: play lists on the first level, their songs below,
// labels editable in place, nodes dragged automatically. What it holds comes
// from the catalogue's play lists.
#pragma once

#include <QTreeWidget>

class QMenu;

namespace velmora {

class TPlaylistTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int DesignIndent = 19;

    explicit TPlaylistTreeView(QWidget* parent = nullptr);

    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QMenu* popupMenu_ = nullptr;
};

}  // namespace velmora
