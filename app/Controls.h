// Small widgets that stand in for the form's stock controls where Qt has no
// direct match: a clickable picture or label, the trash as a drop target, and
// the hint split into tool tip and long hint.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QMimeData;

namespace velmora {

// A hint is "short|long": the short part is the tool tip, the long part goes
// to the status bar while the mouse is over the control. Without "|" both
// parts are the whole text.
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

// Gives a widget its hint: tool tip and status tip, and the full text in the
// "hint" property so the form's table can be checked as written.
void SetHint(QWidget* widget, const QString& hint);

// A label or picture that answers a left click.
class TClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TClickLabel(QWidget* parent = nullptr);

  signals:
    void Clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

// A picture that is also a drop target (the trash): whether a drag may drop
// and what the drop does is asked of the window.
class TDropLabel : public TClickLabel {
    Q_OBJECT
  public:
    explicit TDropLabel(QWidget* parent = nullptr);

    // May this drag drop here? Answers the action to show, or Qt::IgnoreAction:
    // the drag is then refused here (the cursor says so) and goes to no widget
    // beneath, so a drop on the picture never does what a drop beside it would.
    std::function<Qt::DropAction(const QMimeData* data)> OnDragOver;
    std::function<void(const QMimeData* data)> OnDrop;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Accepts the event with the action OnDragOver answers; false when it is refused.
    bool AcceptWanted(QDropEvent* event);
};

}  // namespace velmora
