// What the main window says: status panels, progress, the busy cursor and
// cancel (the services the catalogue asks of the window), the message bar with
// the outcome of work, the notice bar and the hints.
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <string_view>

#include "CapacityBar.h"
#include "Main.h"
#include "MainShared.h"
#include "OutcomeMessage.h"
#include "PlaylistTreeView.h"
#include "SongListView.h"
#include "StatusBar.h"
#include "WorkOutcomeText.h"

namespace velmora {

using form::Q;

namespace {

// During long work the status bar repaints at most this often, and pending
// events run at most this often.
constexpr qint64 kStatusRepaintMs = 250;
constexpr qint64 kEventsIntervalMs = 50;

// The texts the catalogue shows through the window services, listed here for
// the translation catalogue; a text that starts with one of them is shown with
// that part translated.
constexpr const char* kCatalogueTexts[] = {
    QT_TRANSLATE_NOOP("Catalogue", "Rebuilding Velmora Database."),
    QT_TRANSLATE_NOOP("Catalogue", "Updating MP3 player."),
    QT_TRANSLATE_NOOP("Catalogue", "Adding file:"),
    QT_TRANSLATE_NOOP("Catalogue", "Refreshing playlists"),
    QT_TRANSLATE_NOOP("Catalogue", "Copying file "),
    QT_TRANSLATE_NOOP("Catalogue", "importing play list "),
    QT_TRANSLATE_NOOP("Catalogue", "No audio directory found.  Nothing was copied."),
};
static_assert(std::string_view(kCatalogueTexts[0]) == kRebuildStatus &&
                  std::string_view(kCatalogueTexts[1]) == kRefreshStatus &&
                  std::string_view(kCatalogueTexts[2]) == kAddingFileStatus &&
                  std::string_view(kCatalogueTexts[3]) == kRefreshPlaylistsStatus &&
                  std::string_view(kCatalogueTexts[4]) == kCopyingFileStatus &&
                  std::string_view(kCatalogueTexts[5]) == kImportingPlaylistStatus &&
                  std::string_view(kCatalogueTexts[6]) == kDropWithoutPlayerText,
              "the catalogue's texts as the translation catalogue lists them");

QString ShownText(const std::string& text) {
    for (const char* known : kCatalogueTexts) {
        const std::string_view prefix(known);
        if (text.compare(0, prefix.size(), prefix) == 0)
            return QCoreApplication::translate("Catalogue", known) + Q(text.substr(prefix.size()));
    }
    return Q(text);
}

}  // namespace

void TForm1::ShowMessage(const QString& headline, const QString& cause, const QString& details,
                         bool failure) {
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QIcon icon =
        style()->standardIcon(failure ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation);
    MessageIcon->setPixmap(icon.pixmap(iconSize, iconSize));
    MessageIcon->setAccessibleName(failure ? tr("Failure") : tr("Information"));
    QString text = QStringLiteral("<b>%1</b>").arg(headline.toHtmlEscaped());
    if (!cause.isEmpty())
        text +=
            QStringLiteral("<br>") + cause.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    MessageText->setText(text);
    MessageDetails->setText(details);
    MessageDetailsButton->setChecked(false);
    MessageDetailsButton->setVisible(!details.isEmpty());
    MessageDetails->hide();
    MessageBar->show();
}

void TForm1::HideMessage() {
    MessageBar->hide();
    MessageText->clear();
    MessageDetails->clear();
}

void TForm1::ShowPlayerProblem(const QString& text, bool offerRebuild) {
    NoticeText->setText(text);
    NoticeRebuild->setVisible(offerRebuild);
    NoticeBar->show();
}

void TForm1::HidePlayerProblem() {
    NoticeBar->hide();
    NoticeText->clear();
}

void TForm1::ShowWorkOutcome(const TWorkOutcome& outcome) {
    // Without a player the notice of the search (or of the drop) already says
    // so, and stays.
    if (outcome.Cause == kNoAudioDirectoryText) return;
    // Panel 0 keeps one short line; the message bar says the whole of it.
    const QString whole = WorkOutcomeText(outcome);
    const TPlayerFacts player = PlayerFactsOf(EditDir->text().toStdString());
    ShowNotice(StatusLine(outcome, player, whole).toStdString());
    const TOutcomeMessage message = OutcomeMessage(outcome, player, whole);
    if (message.Shown)
        ShowMessage(message.Headline, message.Cause, message.Details);
    else
        HideMessage();
}

void TForm1::ShowEditOutcome(const TWorkOutcome& outcome) {
    // A play list edit that was stored shows itself in the tree.
    if (!outcome.Done()) ShowWorkOutcome(outcome);
}

bool TForm1::RefuseWhileWorkRuns(TWorkKind kind) {
    if (!Catalogue->WorkUnderWay()) return false;
    TWorkOutcome refused(kind);
    refused.Refuse(kWorkUnderWayText);
    ShowWorkOutcome(refused);
    return true;
}

void TForm1::ShowPanel0(const QString& text) {
    hintShown_ = false;
    StatusBar1->SetPanelText(0, text);
}

void TForm1::PushStatus(const std::string& text) {
    StatusStack.push_back(text);
    if (StatusPushedHook) StatusPushedHook(text);
    ShowPanel0Later(ShownText(text));
}

void TForm1::PopStatus() {
    if (StatusStack.empty()) return;
    StatusStack.pop_back();
    // Once the work's own texts are gone, the last result stays in sight.
    ShowPanel0Later(StatusStack.empty() ? resultText_ : ShownText(StatusStack.back()));
}

void TForm1::ShowPanel0Later(const QString& text) {
    panel0Wanted_ = text;
    panel0Pending_ = true;
    PaintStatusSoon();
}

void TForm1::PaintStatusSoon() {
    // Outside long work a change shows at once, as the user waits for it; during
    // work the bar repaints a few times a second, however many files go by.
    const bool working = BusyCount > 0 || WorkCount > 0;
    if (!working || !statusPainted_.isValid() || statusPainted_.elapsed() >= kStatusRepaintMs) {
        PaintStatusNow();
    } else if (!statusFlush_->isActive()) {
        statusFlush_->start(static_cast<int>(kStatusRepaintMs - statusPainted_.elapsed()));
    }
}

void TForm1::PaintStatusNow() {
    statusFlush_->stop();
    if (panel0Pending_) {
        panel0Pending_ = false;
        if (StatusBar1->PanelText(0) != panel0Wanted_) ShowPanel0(panel0Wanted_);
        hintShown_ = false;
    }
    if (progressPending_) {
        progressPending_ = false;
        StatusBar1->ShowProgress(progressDone_, progressTotal_, progressText_);
    }
    StatusBar1->repaint();
    ++StatusPaints;
    statusPainted_.restart();
}

void TForm1::BeginBusy() {
    if (busyCursorSet_) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        busyCursorSet_ = true;
    }
    ++BusyCount;
    if (BusyCount == 1) {
        cancelRequested_ = false;
        escapeCancels_->setEnabled(true);
        UpdateRebuildEnabled();
    }
}

void TForm1::EndBusy() {
    --BusyCount;
    if (BusyCount <= 0) {
        if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
        busyCursorSet_ = false;
        BusyCount = 0;
        // The work is over: its progress goes, and the last status shows now.
        escapeCancels_->setEnabled(false);
        cancelRequested_ = false;
        progressDone_ = progressTotal_ = 0;
        progressPending_ = true;
        PaintStatusNow();
        UpdateRebuildEnabled();
    }
}

void TForm1::ProcessPendingEvents() {
    // Work calls this several times per file; letting events run that often costs
    // more than the work. Every kEventsIntervalMs keeps the window as responsive.
    if (eventsLetThrough_.isValid() && eventsLetThrough_.elapsed() < kEventsIntervalMs) return;
    eventsLetThrough_.restart();
    ++EventsLetThrough;
    QCoreApplication::processEvents();
}

void TForm1::ShowProgress(size_t done, size_t total) {
    ShowProgressText(done, total, {});
}

void TForm1::ShowProgressText(size_t done, size_t total, const std::string& text) {
    progressDone_ = done;
    progressTotal_ = total;
    progressText_ = QString::fromStdString(text);
    progressPending_ = true;
    PaintStatusSoon();
}

bool TForm1::CancelRequested() {
    return cancelRequested_;
}

void TForm1::RequestCancel() {
    if (BusyCount > 0) cancelRequested_ = true;
}

void TForm1::UpdateRebuildEnabled() {
    const bool enabled = playerControlsEnabled_ && BusyCount == 0;
    if (!enabled && ButtonRebuild->hasFocus()) {
        // Qt would hand the focus on to EditDir, which reads as typing a path.
        if (ListView1->isEnabled())
            ListView1->setFocus(Qt::OtherFocusReason);
        else
            ButtonRebuild->clearFocus();
    }
    ButtonRebuild->setEnabled(enabled);
}

void TForm1::ShowNotice(const std::string& text) {
    // A notice is the last word until the next piece of work: status texts of
    // work that follows fall back to it.
    resultText_ = ShownText(text);
    SetPanelText(0, resultText_.toStdString());
}

void TForm1::ShowDiskUsage(const std::string& text) {
    SetPanelText(1, text);
}

void TForm1::SetPanelText(int panel, const std::string& text) {
    if (panel == 0) {
        // Written now, so a status still waiting to show must not cover it.
        panel0Pending_ = false;
        ShowPanel0(Q(text));
    } else if (panel > 0 && panel < StatusBar1->PanelCount()) {
        // Panel 1 (the disk usage) is as wide as its text plus 20 pixels; panel 0
        // takes what is left.
        const QString shown = Q(text);
        StatusBar1->SetPanelText(panel, shown);
        int width = StatusBar1->Panel(panel)->fontMetrics().horizontalAdvance(shown) + 20;
        if (panel == 1) {
            ShowCapacity(shown);
            if (CapacityBar->isVisibleTo(StatusBar1))
                width = qMax(width, CapacityBar->sizeHint().width() + 4);
        }
        StatusBar1->SetPanelWidth(panel, width);
        FormResize();
    }
    if (BusyCount > 0 || WorkCount > 0)
        StatusBar1->update();
    else
        StatusBar1->repaint();
}

void TForm1::ShowCapacity(const QString& usageText) {
    const QStorageInfo storage(Q(shownAudioDir_.empty() ? EditDir->text().toStdString() : shownAudioDir_));
    if (usageText.isEmpty() || !storage.isValid() || storage.bytesTotal() <= 0) {
        CapacityBar->hide();
        StatusBar1->Panel(1)->setToolTip({});
        return;
    }
    // "File Size (K)" counts thousands of bytes.
    int64_t songs = 0;
    for (size_t row = 0; row < Catalogue->SongList.RowCount(); ++row)
        songs += Q(Catalogue->SongList.SubItem(row, SubFileSize)).toLongLong() * 1000;
    CapacityBar->SetUsage(storage.bytesTotal(), storage.bytesAvailable(), songs);
    CapacityBar->setToolTip(usageText);
    StatusBar1->Panel(1)->setToolTip(usageText);
    CapacityBar->show();
}

// The long part of the hint under the mouse shows in panel 0; when the mouse
// leaves, the text that was there comes back.
void TForm1::ShowHint(const QString& longHint) {
    if (!longHint.isEmpty()) {
        if (!hintShown_) textBeforeHint_ = StatusBar1->PanelText(0);
        StatusBar1->SetPanelText(0, longHint);
        hintShown_ = true;
    } else if (hintShown_) {
        StatusBar1->SetPanelText(0, textBeforeHint_);
        hintShown_ = false;
    }
}

}  // namespace velmora
