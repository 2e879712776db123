// The player's capacity in the status bar: one bar split into the songs'
// size, the rest of what is used, and what is free, with the free space
// written on it. Its tool tip holds the usage as a sentence.
#pragma once

#include <QWidget>
#include <cstdint>

namespace velmora {

class TCapacityBar : public QWidget {
    Q_OBJECT
  public:
    explicit TCapacityBar(QWidget* parent = nullptr);

    // Sizes in bytes; songs is the part of the used space the songs take. A
    // total of 0 or less shows an empty bar.
    void SetUsage(int64_t total, int64_t free, int64_t songs);
    int64_t Total() const { return total_; }
    int64_t Free() const { return free_; }
    int64_t Songs() const { return songs_; }
    // What the bar writes on itself.
    QString Caption() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int64_t total_ = 0;
    int64_t free_ = 0;
    int64_t songs_ = 0;
};

}  // namespace velmora
