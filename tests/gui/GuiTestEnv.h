// What every window test needs: a settings store and drive roots of its own
// under a temporary folder, and a way to catch the message box an action shows.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "app/Main.h"

namespace velmora::test {

// Points VELMORA_REGISTRY, XDG_STATE_HOME and VELMORA_DRIVE_ROOTS into a fresh temporary folder
// for the life of the object.
class TGuiTestEnv {
  public:
    TGuiTestEnv() {
        QVERIFY2(dir_.isValid(), "no temporary folder");
        qputenv("VELMORA_REGISTRY", Path("registry.reg").toUtf8());
        qputenv("XDG_STATE_HOME", Path("state").toUtf8());
        SetDriveRoots({Path("no-drive")});
    }
    ~TGuiTestEnv() {
        qunsetenv("VELMORA_REGISTRY");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("VELMORA_DRIVE_ROOTS");
    }
    TGuiTestEnv(const TGuiTestEnv&) = delete;
    TGuiTestEnv& operator=(const TGuiTestEnv&) = delete;

    QString Path(const QString& relative) const { return dir_.filePath(relative); }
    std::string StdPath(const QString& relative) const { return Path(relative).toStdString(); }

    void SetDriveRoots(const QStringList& roots) { qputenv("VELMORA_DRIVE_ROOTS", roots.join(':').toUtf8()); }

    // A drive root holding the player's folder tree; answers the audio directory.
    QString MakePlayerDrive(const QString& root) {
        const QString audio = Path(root + "/_system/media/audio");
        QDir().mkpath(audio);
        return audio;
    }

    void MakeFile(const QString& relative) {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

  private:
    QTemporaryDir dir_;
};

// A window for a test: the directory monitor is stopped so that its ticks
// cannot search for the player in the middle of a test.
inline std::unique_ptr<TForm1> MakeForm() {
    auto form = std::make_unique<TForm1>();
    form->TimerDirMonitor->stop();
    return form;
}

// Shows the window and waits until it is active and its first activation has run.
inline bool ShowActive(TForm1& form) {
    form.show();
    if (!QTest::qWaitForWindowActive(&form)) return false;
    return QTest::qWaitFor([&form] { return form.WasActivated; });
}

// Activates another window, then the form again, as a user's switch away and
// back does; true when both got active.
inline bool SwitchAwayAndBack(QWidget& form) {
    QWidget other;
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other)) return false;
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// A point of a panel's own area, on none of its controls (the panel's layout
// decides where its controls go).
inline QPoint EmptyPointOf(const QWidget* panel) {
    for (int y = panel->height() - 3; y > 2; y -= 2)
        for (int x = 3; x < panel->width() - 3; x += 4)
            if (panel->childAt(x, y) == nullptr) return {x, y};
    qFatal("the panel has no empty area");
    return {};
}

struct TMessageBoxSeen {
    bool Shown = false;
    QString Title;
    QString Text;
};

// Runs action and closes the message box it shows, answering what it said.
inline TMessageBoxSeen CatchMessageBox(const std::function<void()>& action) {
    TMessageBoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || seen.Shown) return;
        seen.Shown = true;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        box->accept();
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

// Runs action and answers every question box it asks (QMessageBox named
// "Question") with the button `answer`, checking "Do not ask again" when asked
// to; answers the texts of the questions, each with its informative text.
inline QStringList AnswerQuestions(QMessageBox::StandardButton answer, const std::function<void()>& action,
                                   bool notAgain = false) {
    QStringList asked;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QLatin1String("Question") || !box->isVisible()) return;
        asked << box->text() + QLatin1Char('|') + box->informativeText();
        if (notAgain && box->checkBox()) box->checkBox()->setChecked(true);
        box->button(answer)->click();
    });
    poll.start();
    action();
    poll.stop();
    return asked;
}

}  // namespace velmora::test
