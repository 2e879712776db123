/*
 * Splits "short|long" hints between tool tip and status tip, and provides two labels. TClickLabel
 * emits Clicked only when a left press and a left release inside the label go together. TDropLabel
 * routes every drag enter, move and drop through AcceptWanted, which asks OnDragOver for an
 * action; OnDrop runs only when that action is not refused.
 */
#include "Controls.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace velmora {

QString ShortHint(const QString& hint) {
    // Only the first bar splits the hint: "a|b|c" gives the short part "a" and the long part
    // "b|c".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget* widget, const QString& hint) {
    widget->setProperty("hint", hint);
    widget->setToolTip(ShortHint(hint));
    widget->setStatusTip(LongHint(hint));
}

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Clicked is emitted after the base handler, so the label's own release handling is finished
    // before any slot runs.
    if (click) emit Clicked();
}

TDropLabel::TDropLabel(QWidget* parent) : TClickLabel(parent) {
    setAcceptDrops(true);
}

bool TDropLabel::AcceptWanted(QDropEvent* event) {
    // With no OnDragOver set, every drag is refused.
    const Qt::DropAction action = OnDragOver ? OnDragOver(event->mimeData()) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        // Taken with no action: an ignored drag would go on to the window, which
        // imports files dropped anywhere else.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

void TDropLabel::dragEnterEvent(QDragEnterEvent* event) {
    AcceptWanted(event);
}

void TDropLabel::dragMoveEvent(QDragMoveEvent* event) {
    AcceptWanted(event);
}

void TDropLabel::dropEvent(QDropEvent* event) {
    if (AcceptWanted(event) && OnDrop) OnDrop(event->mimeData());
}

}  // namespace velmora
