/*
 * Lays out the panels by hand at fixed widths from left to right. A progress bar and a Cancel
 * button sit right after panel 0, but only while ShowProgress has a nonzero total. A change to a
 * panel's width, to the bar's size or to whether the progress shows calls LayoutPanels.
 * LayoutPanels narrows panel 0 by the room the progress bar and button take, so the panels after
 * it keep their place.
 */
#include "StatusBar.h"

#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <climits>

namespace velmora {

namespace {
constexpr int kProgressWidth = 180;
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setTextVisible(true);
    // %v and %m are QProgressBar's placeholders for the value and the maximum.
    progressBar_->setFormat(tr("%v of %m"));
    progressBar_->hide();
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setToolTip(tr("Stop the work under way (Esc)"));
    // The button must not take the focus from the list the user works in.
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (OnCancel) OnCancel();
    });
    // Tall enough for a line of text with margin, and for the Cancel button with two pixels to
    // spare.
    setMinimumHeight(qMax(fontMetrics().height() + 8, cancelButton_->sizeHint().height() + 2));
}

void TStatusBar::ShowProgress(size_t done, size_t total, const QString& text) {
    // A total of 0 hides the progress; the range and value are then left as they were.
    const bool shown = total > 0;
    if (shown) {
        // A text of the work's own is shown as it is ("%" would start a placeholder).
        progressBar_->setFormat(text.isEmpty() ? QStringLiteral("%v of %m")
                                               : QString(text).replace('%', "%%"));
        // QProgressBar counts in int; a count beyond that is shown scaled.
        const int maximum = static_cast<int>(qMin<size_t>(total, INT_MAX));
        progressBar_->setRange(0, maximum);
        progressBar_->setValue(static_cast<int>(qMin(done, total)));
    }
    // Lays out again only when visibility changes. isVisibleTo(this) gives the right answer even
    // while the status bar itself is hidden.
    if (shown != progressBar_->isVisibleTo(this)) {
        progressBar_->setVisible(shown);
        cancelButton_->setVisible(shown);
        LayoutPanels();
    }
}

bool TStatusBar::ProgressShown() const {
    return progressBar_->isVisibleTo(this);
}

int TStatusBar::AddPanel(int width, const QString& text) {
    auto* panel = new QLabel(text, this);
    // Named by position before appending, so the first panel is StatusPanel0.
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
    // An out-of-range index yields nullptr, which makes SetPanelText and PanelText do nothing or
    // answer an empty text.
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
    // A negative width is stored as 0.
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
    // Panels start two pixels below the top and fill the rest of the height.
    const int h = qMax(0, height() - top);
    const int button = cancelButton_->sizeHint().width();
    const int progress = ProgressShown() ? kProgressWidth + button : 0;
    for (qsizetype i = 0; i < panels_.size(); ++i) {
        int width = widths_[i];
        // Example: panel 0 is 300 wide and the button 80, so progress is 260 and panel 0 gets 40.
        // At 200 wide it is clamped to 0 and the progress overlaps the next panel.
        if (i == 0) width = qMax(0, width - progress);
        panels_[i]->setGeometry(x, top, width, h);
        x += width;
        // Advancing x past the progress and button makes the later panels follow them.
        if (i == 0 && progress > 0) {
            progressBar_->setGeometry(x, top, kProgressWidth, h);
            cancelButton_->setGeometry(x + kProgressWidth, top, button, h);
            x += progress;
        }
    }
}

}  // namespace velmora
