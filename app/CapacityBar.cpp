/*
 * Draws the player's capacity as one bar. SetUsage stores clamped byte counts, then refreshes the
 * accessible description and schedules a repaint. Caption turns the counts into a localised
 * sentence of SI sizes, and sizeHint fits the widget to that sentence. paintEvent fills the used
 * and song widths in palette colours and centres the caption over the bar on a translucent
 * backdrop.
 */
#include "CapacityBar.h"

#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace velmora {

TCapacityBar::TCapacityBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CapacityBar"));
    setAccessibleName(tr("Player capacity"));
}

void TCapacityBar::SetUsage(int64_t total, int64_t free, int64_t songs) {
    total_ = std::max<int64_t>(0, total);
    // Clamping keeps 0 <= songs <= total - free <= total, so the song band never exceeds the used
    // band; for example total 100, free 150 and songs 30 give free 100 and songs 0.
    free_ = std::clamp<int64_t>(free, 0, total_);
    songs_ = std::clamp<int64_t>(songs, 0, total_ - free_);
    setAccessibleDescription(Caption());
    update();
}

QString TCapacityBar::Caption() const {
    // With no total the caption is empty, which also makes paintEvent skip the caption and
    // backdrop.
    if (total_ <= 0) return {};
    const QLocale locale;
    return tr("Songs %1, free %2 of %3")
        .arg(locale.formattedDataSize(songs_, 1, QLocale::DataSizeSIFormat),
             locale.formattedDataSize(free_, 1, QLocale::DataSizeSIFormat),
             locale.formattedDataSize(total_, 1, QLocale::DataSizeSIFormat));
}

QSize TCapacityBar::sizeHint() const {
    return {fontMetrics().horizontalAdvance(Caption()) + 16, fontMetrics().height() + 4};
}

void TCapacityBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect().adjusted(0, 0, -1, -1);
    // The palette's colours, so that a dark theme shows the bar as well as a light one.
    painter.fillRect(area, palette().color(QPalette::Base));
    if (total_ > 0) {
        const auto widthOf = [&](int64_t bytes) {
            // Width in pixels in proportion, truncated; with total 1000 bytes, 600 used and an
            // area 200 pixels wide, the used band is 120 pixels.
            return static_cast<int>(static_cast<double>(bytes) / static_cast<double>(total_) * area.width());
        };
        const int songs = widthOf(songs_);
        const int used = widthOf(total_ - free_);
        // The used band is drawn first and the song band over it, so the songs show as the leading
        // part of the used width.
        painter.fillRect(QRect(area.left(), area.top(), used, area.height()), palette().color(QPalette::Mid));
        painter.fillRect(QRect(area.left(), area.top(), songs, area.height()),
                         palette().color(QPalette::Highlight));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area);
    // The caption in the window's text colour, on a backdrop of the base colour
    // so that it reads over any part of the bar.
    const QString caption = Caption();
    if (caption.isEmpty()) return;
    const QRect textRect = fontMetrics().boundingRect(caption).adjusted(-3, 0, 3, 0);
    QRect backdrop(QPoint(0, 0), textRect.size());
    backdrop.moveCenter(area.center());
    QColor base = palette().color(QPalette::Base);
    // An alpha of 200 out of 255 leaves the bar faintly visible under the caption while the text
    // stays readable.
    base.setAlpha(200);
    painter.fillRect(backdrop, base);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignCenter, caption);
}

}  // namespace velmora
