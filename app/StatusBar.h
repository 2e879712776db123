// A status bar made of panels side by side, each with its own width and
// text, as the window's status texts and disk usage need them. Panels are
// placed by hand so that their widths never set a minimum size on the window.
#pragma once

#include <QLabel>
#include <QList>
#include <QStatusBar>
#include <QString>
#include <cstddef>
#include <functional>

class QProgressBar;
class QPushButton;

namespace velmora {

class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Appends a panel; answers its index.
    int AddPanel(int width, const QString& text = {});

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    QLabel* Panel(int index) const;

    // Progress of long work, "N of M", with a Cancel button, between panel 0
    // and the others; total 0 hides both. Panel 0 gives up the room they take.
    // text, when not empty, is shown in the bar instead of "done of total".
    void ShowProgress(size_t done, size_t total, const QString& text = {});
    bool ProgressShown() const;
    QProgressBar* ProgressBar() const { return progressBar_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    // The Cancel button was clicked.
    std::function<void()> OnCancel;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LayoutPanels();

    QList<QLabel*> panels_;
    QList<int> widths_;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace velmora
