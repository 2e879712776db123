#include "StatusBar.h"

#include <QResizeEvent>

namespace velmora {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setMinimumHeight(fontMetrics().height() + 8);
}

int TStatusBar::AddPanel(int width, const QString& text) {
    auto* panel = new QLabel(text, this);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(panels_.size()));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    panels_.append(panel);
    widths_.append(width);
    LayoutPanels();
    panel->show();
    return static_cast<int>(panels_.size()) - 1;
}

QLabel* TStatusBar::Panel(int index) const {
    return index >= 0 && index < panels_.size() ? panels_[index] : nullptr;
}

QString TStatusBar::PanelText(int index) const {
    const QLabel* panel = Panel(index);
    return panel ? panel->text() : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (QLabel* panel = Panel(index)) panel->setText(text);
}

int TStatusBar::PanelWidth(int index) const {
    return index >= 0 && index < widths_.size() ? widths_[index] : 0;
}

void TStatusBar::SetPanelWidth(int index, int width) {
    if (index < 0 || index >= widths_.size()) return;
    widths_[index] = qMax(0, width);
    LayoutPanels();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    LayoutPanels();
}

void TStatusBar::LayoutPanels() {
    int x = 0;
    const int top = 2;
    const int h = qMax(0, height() - top);
    for (qsizetype i = 0; i < panels_.size(); ++i) {
        panels_[i]->setGeometry(x, top, widths_[i], h);
        x += widths_[i];
    }
}

}  // namespace velmora
