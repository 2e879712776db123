// A driver that works the real window on a player the way a user does and
// reports what it saw: the window finds the player and lists its songs, the
// rebuild button asks first and recreates the database, songs dragged with the
// mouse from the song list onto the play list tree make a play list that
// `veziz playlists` shows, deleted songs lose their files and their rows once
// the question is answered, and a rebuild of a larger player typed into the
// path box shows its progress while the songs come back. It saves screenshots
// of the window on the way (the main window, the delete question over it, the
// larger player's rebuild in progress). Run it on a display (for example under
// xvfb-run; scripts/screenshots.sh does all of it):
//
//   velmora_window_driver VEZIZ_PROGRAM SCREENSHOT_FOLDER LARGE_PLAYER_ROOT
//
// with VELMORA_DRIVE_ROOTS pointing at a drive that holds the demo player's
// _system/media/audio, and LARGE_PLAYER_ROOT a drive whose player has a MyDb
// and enough songs that its rebuild lasts well beyond a repaint of the status
// bar (a rebuild of the demo player ends before its progress is ever painted).
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include <unistd.h>

#include "app/Application.h"
#include "app/Controls.h"
#include "app/Main.h"
#include "app/PlaylistItemModel.h"
#include "app/PlaylistTreeView.h"
#include "app/SongListView.h"
#include "app/StatusBar.h"
#include "corvutil/CorvUtil.h"

using namespace velmora;

namespace {

int failures = 0;

void Check(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    std::fflush(stdout);
    if (!ok) ++failures;
}

QStringList SongFiles(const QString& audioDir) {
    QStringList names;
    for (const QString& name : QDir(audioDir).entryList(QDir::Files))
        if (name.endsWith(".mp3", Qt::CaseInsensitive) || name.endsWith(".wma", Qt::CaseInsensitive))
            names << name;
    names.sort();
    return names;
}

QStringList ListNames(const TForm1& form) {
    QStringList names;
    const QAbstractItemModel* model = form.ListView1->model();
    for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 1).data().toString();
    return names;
}

QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void Save(TForm1& form, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder + "/" + name;
    Check(form.grab().save(path), "screenshot " + path);
}

// What the screen shows where the window is: the window and a dialog over it, as
// the user sees them (a grab of the window alone would leave the dialog out).
void SaveScreenOver(const QWidget& window, const QString& folder, const QString& name) {
    const QRect area = window.frameGeometry();
    const QString path = folder + "/" + name;
    const QPixmap picture = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    Check(!picture.isNull() && picture.save(path), "screenshot " + path);
}

struct TQuestionSeen {
    bool Asked = false;
    QString Text;
    QString Informative;
    QString Yes;
};

// Answers the next question box with `answer`, noting what it asked and, when
// `name` is given, saving a picture of the window with the question over it.
void AnswerNextQuestion(QTimer& poll, const QWidget& window, const QString& folder, const QString& name,
                        QMessageBox::StandardButton answer, TQuestionSeen& seen) {
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&poll, &window, &seen, folder, name, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        seen.Asked = true;
        seen.Text = box->text();
        seen.Informative = box->informativeText();
        seen.Yes = box->button(QMessageBox::Yes)->text();
        if (!name.isEmpty()) {
            Check(QTest::qWaitForWindowExposed(box, 5000), "the question is on the screen");
            box->repaint();
            QTest::qWait(200);  // the X server has drawn what the dialog sent
            SaveScreenOver(window, folder, name);
        }
        box->button(answer)->click();
    });
    poll.start();
}

void ClickHeader(TSongListView& list, int column) {
    QHeaderView* header = list.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
}

// Types a path into the path box as a user does and takes it with Enter.
void TypePath(TForm1& form, const QString& path) {
    QTest::mouseClick(form.EditDir, Qt::LeftButton);
    form.EditDir->selectAll();
    QTest::keyClicks(form.EditDir, path);
    QTest::keyClick(form.EditDir, Qt::Key_Return);
}

// The demo player: listed, rebuilt after the question, sorted, a play list made
// by a drag, songs deleted after the question.
void DriveDemoPlayer(TForm1& form, const QString& veziz, const QString& shots) {
    const QString audioDir = form.EditDir->text();
    Check(!audioDir.isEmpty() && QDir(audioDir).exists(), "the player was found: " + audioDir);

    // The first activation lists every song (accents are taken out of file names).
    QStringList names = ListNames(form);
    names.sort();
    Check(names == SongFiles(audioDir), QString("the window lists every song: %1 rows, %2 song files")
                                            .arg(names.size())
                                            .arg(SongFiles(audioDir).size()));
    Save(form, shots, "main-window.png");

    // Rebuild over the existing database: the question first.
    QTimer question;
    TQuestionSeen rebuildQuestion;
    AnswerNextQuestion(question, form, shots, "", QMessageBox::Yes, rebuildQuestion);
    QTest::mouseClick(form.ButtonRebuild, Qt::LeftButton);
    question.stop();
    Check(rebuildQuestion.Asked && rebuildQuestion.Text == "Rebuild the player's database?" &&
              rebuildQuestion.Yes == "Rebuild",
          "the rebuild asked first: " + rebuildQuestion.Text);
    std::printf("after the rebuild panel 0: %s\n", qPrintable(form.StatusBar1->PanelText(0)));
    QFile::remove(audioDir + "/MyDb");
    QTest::mouseClick(form.ButtonRebuild, Qt::LeftButton);
    // veziz list: a header line, then one line a song.
    const qsizetype listed = Run(veziz, {"list", audioDir}).count('\n') - 1;
    Check(QFile::exists(audioDir + "/MyDb") && listed == SongFiles(audioDir).size(),
          QString("Rebuild recreated MyDb: veziz list shows %1 songs").arg(listed));
    Check(ListNames(form).size() == SongFiles(audioDir).size(),
          "the list shows every song after the rebuild");
    form.RefreshPlaylists();
    Check(form.Catalogue->Playlists.TopLevelCount() == 2, "the tree shows the two imported play lists");

    // Sorted by title, one play list expanded.
    ClickHeader(*form.ListView1, 2);
    Check(form.ListView1->ColumnImage(2) == 5, "sorted by Title, ascending mark on the header");
    TPlaylistItemModel* playlists = form.TreeViewPlaylists->PlaylistModel();
    const QModelIndex first = playlists->index(0, 0);
    form.TreeViewPlaylists->expand(first);
    form.ListView1->selectionModel()->select(form.ListView1->model()->index(2, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Save(form, shots, "song-list-sorted.png");

    // Drag three songs with the mouse onto the empty space of the tree.
    TSongListView& list = *form.ListView1;
    const QRect row0 = list.visualRect(list.model()->index(0, 1));
    const QRect row1 = list.visualRect(list.model()->index(1, 1));
    const QRect row3 = list.visualRect(list.model()->index(3, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row0.center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, row1.center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, row3.center());
    QStringList dragged;
    for (int row : list.SelectedViewRows()) dragged << list.model()->index(row, 1).data().toString();
    Check(dragged.size() == 3 && list.DragCursor() == TSongListView::crMultiDrag,
          "three rows selected, multiple-item drag cursor: " + dragged.join(", "));

    QWidget* treeViewport = form.TreeViewPlaylists->viewport();
    const QPoint target(20, treeViewport->height() - 10);
    const QPoint targetGlobal = treeViewport->mapToGlobal(target);
    // The drag runs its own loop; the moves and the release come from a timer.
    int step = 0;
    QTimer pointer;
    pointer.setInterval(60);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        QWidget* under = QApplication::widgetAt(targetGlobal);
        QWindow* window = form.windowHandle();
        const QPoint inWindow = window->mapFromGlobal(targetGlobal);
        if (step < 6) {
            QTest::mouseMove(window, inWindow - QPoint(0, 6 - step));
        } else if (step == 6) {
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow);
            Check(under != nullptr, "the pointer ended over the play list tree");
        }
        ++step;
    });
    const QPoint start = row0.center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    pointer.start();
    QTest::mouseMove(list.viewport(), start + QPoint(QApplication::startDragDistance() + 5, 0));
    QTest::mouseMove(list.viewport(), start + QPoint(QApplication::startDragDistance() + 15, 0));
    QTest::qWait(1200);
    pointer.stop();
    QTest::qWait(300);

    bool made = false;
    for (size_t i = 0; i < form.Catalogue->Playlists.TopLevelCount(); ++i)
        if (form.Catalogue->Playlists.TopLevel(i)->Label() == "New play list") made = true;
    Check(made, "dragging songs onto the tree made \"New play list\"");
    const QString stored = Run(veziz, {"playlists", audioDir});
    bool allThere = stored.contains("New play list");
    for (const QString& name : dragged) allThere = allThere && stored.contains(name);
    Check(allThere, "veziz playlists shows it with the dragged songs:\n" + stored);
    const int last = playlists->rowCount() - 1;
    if (last >= 0) form.TreeViewPlaylists->expand(playlists->index(last, 0));
    Save(form, shots, "playlist-made-by-drag.png");

    // Delete the dragged songs from the context menu; the question names them.
    list.selectionModel()->clearSelection();
    for (const QString& name : dragged)
        list.selectionModel()->select(list.model()->index(static_cast<int>(ListNames(form).indexOf(name)), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTimer deleteTimer;
    TQuestionSeen deleteQuestion;
    AnswerNextQuestion(deleteTimer, form, shots, "delete-question.png", QMessageBox::Yes, deleteQuestion);
    form.Delete1->trigger();
    deleteTimer.stop();
    bool named =
        deleteQuestion.Text.startsWith(QString("Delete %1 songs from the player?").arg(dragged.size()));
    for (const QString& name : dragged) named = named && deleteQuestion.Text.contains(name);
    Check(deleteQuestion.Asked && named && deleteQuestion.Informative.contains("for good"),
          "the delete question named the songs: " + QString(deleteQuestion.Text).replace('\n', ' ') + " / " +
              deleteQuestion.Informative);
    const QString listedAfter = Run(veziz, {"list", audioDir});
    for (const QString& name : dragged) {
        Check(!QFile::exists(audioDir + "/" + name), "deleting " + name + " removed its file");
        Check(!ListNames(form).contains(name), "and its row");
        Check(!listedAfter.contains(name), "and its database row");
    }
    std::printf("panel 1: %s\n", qPrintable(form.StatusBar1->PanelText(1)));
}

// What the window says and shows beyond the lists: the filter box in use, the
// preferences dialog, the message bar after a failure on a read-only player,
// and the window in a dark theme. Each picture is taken once its texts are checked.
void DriveMessagesAndLooks(TForm1& form, const QString& shots) {
    const QString audioDir = form.EditDir->text();
    const QStringList menus = [&] {
        QStringList texts;
        for (const QAction* action : form.MainMenu1->actions()) texts << action->text().remove('&');
        return texts;
    }();
    Check(menus == QStringList({"File", "Edit", "Help"}), "the menu bar: " + menus.join(", "));

    // The filter box: Ctrl+F, then a word. A window's keys reach it while it is
    // the active one; the dialogs before may have left another active.
    form.activateWindow();
    Check(QTest::qWaitForWindowActive(&form, 5000), "the window is active again");
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    Check(QApplication::focusWidget() == form.EditFilter, "Ctrl+F goes to the filter box");
    QTest::keyClicks(form.EditFilter, "night");
    const QStringList filtered = ListNames(form);
    bool allMatch = !filtered.isEmpty();
    const QAbstractItemModel* model = form.ListView1->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QString texts;
        for (int column : {1, 2, 3, 4}) texts += model->index(row, column).data().toString() + " ";
        allMatch = allMatch && texts.contains("night", Qt::CaseInsensitive);
    }
    Check(allMatch, QString("the filter shows only songs with \"night\": %1").arg(filtered.join(", ")));
    Save(form, shots, "filter-box.png");
    form.EditFilter->clear();

    // The preferences dialog, over the window.
    bool dialogSeen = false;
    QTimer dialogPoll;
    dialogPoll.setInterval(20);
    QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        dialogPoll.stop();
        QStringList boxes;
        for (const QCheckBox* box : dialog->findChildren<QCheckBox*>()) boxes << box->text();
        dialogSeen = boxes.contains("Ask before deleting") && boxes.contains("Ask before rebuilding");
        Check(dialogSeen, "the preferences hold the questions: " + boxes.join(", "));
        Check(QTest::qWaitForWindowExposed(dialog, 5000), "the preferences are on the screen");
        QTest::qWait(200);
        SaveScreenOver(form, shots, "preferences.png");
        dialog->reject();
    });
    dialogPoll.start();
    form.Preferences1->trigger();
    dialogPoll.stop();
    Check(dialogSeen, "Edit > Preferences opened the dialog");

    // A read-only player: a song added behind the program's back cannot be
    // catalogued. Acting as another user, root's player is read-only.
    const QString extra = audioDir + "/Extra Song.mp3";
    for (const QString& name : SongFiles(audioDir))
        if (name.endsWith(".mp3", Qt::CaseInsensitive) && QFile::copy(audioDir + "/" + name, extra)) break;
    for (QString folder = audioDir; folder.size() > 1; folder = QFileInfo(folder).absolutePath())
        QFile::setPermissions(folder,
                              QFile::permissions(folder) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const bool nobody = ::seteuid(65534) == 0;
    Check(nobody, "acting as user nobody, for whom the player is read-only");
    form.Refresh1->trigger();
    if (nobody) (void)::seteuid(0);
    const QString message = form.MessageText->text();
    Check(form.MessageBar->isVisible() && message.contains("The player is read-only"),
          "the message bar says why: " + message);
    Check(!ListNames(form).contains("Extra Song.mp3"), "the song that was not catalogued is not listed");
    Check(form.StatusBar1->PanelText(0).startsWith("Update failed"),
          "the status bar keeps the short form: " + form.StatusBar1->PanelText(0));
    form.MessageDetailsButton->click();
    Save(form, shots, "message-bar.png");
    form.MessageDetailsButton->click();
    form.Refresh1->trigger();
    Check(!form.MessageBar->isVisible() && ListNames(form).contains("Extra Song.mp3"),
          "as the player's own user the refresh catalogues it, and the message goes");

    // A dark theme: the palette's colours throughout, the donation link included.
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 58));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 40));
    dark.setColor(QPalette::ToolTipText, QColor(240, 240, 220));
    dark.setColor(QPalette::Mid, QColor(90, 90, 95));
    QApplication::setPalette(dark);
    TForm1 darkForm;
    darkForm.TimerDirMonitor->stop();
    darkForm.resize(form.size());
    darkForm.show();
    darkForm.activateWindow();
    Check(QTest::qWaitFor([&darkForm] { return darkForm.WasActivated; }, 60000), "the dark window is shown");
    Check(ListNames(darkForm).size() == SongFiles(audioDir).size(), "the dark window lists every song");
    Check(darkForm.Label2->palette().color(QPalette::WindowText) == dark.color(QPalette::Link) ||
              !darkForm.Label2->isVisible(),
          "the donation link takes the theme's link colour");
    Save(darkForm, shots, "dark-theme.png");
    darkForm.close();
    QApplication::setPalette(light);
}

// A larger player typed into the path box, rebuilt: the progress shows in the
// status bar while the songs come back into the list.
void DriveLargePlayerRebuild(TForm1& form, const QString& root, const QString& shots) {
    TypePath(form, root);
    const QString audioDir = QDir(root).filePath("_system/media/audio");
    const qsizetype songs = SongFiles(audioDir).size();
    const bool shown = QTest::qWaitFor([&] { return ListNames(form).size() == songs && songs > 0; }, 60000);
    Check(
        shown,
        QString("the typed player is shown: %1 rows, %2 song files").arg(ListNames(form).size()).arg(songs));
    Check(form.EditDir->text() == audioDir, "the path box shows its audio folder: " + form.EditDir->text());

    QTimer question;
    TQuestionSeen rebuildQuestion;
    AnswerNextQuestion(question, form, shots, "", QMessageBox::Yes, rebuildQuestion);
    // The picture is taken while the rebuild runs, from the events it lets through,
    // once the bar shows some songs done and some to go.
    QProgressBar* bar = form.StatusBar1->ProgressBar();
    QString progressText;
    bool rebuildDisabled = false;
    bool cancelShown = false;
    int rowsShown = -1;
    int done = 0;
    int maximum = 0;
    QTimer progress;
    progress.setInterval(10);
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (!progressText.isEmpty() || !form.StatusBar1->ProgressShown()) return;
        if (bar->value() <= 0 || bar->value() >= bar->maximum()) return;
        progressText = bar->text();
        done = bar->value();
        maximum = bar->maximum();
        rebuildDisabled = !form.ButtonRebuild->isEnabled();
        cancelShown = form.StatusBar1->CancelButton()->isVisible();
        rowsShown = form.ListView1->model()->rowCount();
        Save(form, shots, "rebuild-in-progress.png");
    });
    progress.start();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.ButtonRebuild, Qt::LeftButton);
    std::printf("the question and the rebuild of %lld songs took %lld ms\n", static_cast<long long>(songs),
                static_cast<long long>(clock.elapsed()));
    progress.stop();
    question.stop();
    Check(rebuildQuestion.Asked, "the rebuild asked first");
    Check(!progressText.isEmpty() && maximum == songs && progressText.endsWith(QString(" of %1").arg(songs)),
          QString("the rebuild showed its progress: \"%1\" of %2 songs").arg(progressText).arg(songs));
    Check(rebuildDisabled && cancelShown, "while it ran, Rebuild was disabled and Cancel shown");
    // The bar shows the count as last painted; the list may be further on.
    Check(rowsShown >= done && done > 0,
          QString("the list filled as the rebuild went: %1 rows at the picture").arg(rowsShown));
    const QString expected =
        QString("Rebuilt: %1 songs, 2 play lists").arg(QLocale(QLocale::English).toString(qlonglong(songs)));
    Check(form.StatusBar1->PanelText(0) == expected && !form.StatusBar1->ProgressShown(),
          "its result stays in the status bar: " + form.StatusBar1->PanelText(0));
    Check(ListNames(form).size() == songs, "the list shows every song after the rebuild");
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TApplication::InstallSupportHooks();
    CorvUtilStartup();
    SetApplicationTitle("Velmora Veziz");
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s VEZIZ_PROGRAM SCREENSHOT_FOLDER LARGE_PLAYER_ROOT\n", argv[0]);
        return 2;
    }
    const QString veziz = QString::fromLocal8Bit(argv[1]);
    const QString shots = QString::fromLocal8Bit(argv[2]);
    const QString largePlayer = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(shots);

    {
        TForm1 form;
        form.TimerDirMonitor->stop();  // the driver takes its steps one by one
        form.show();
        // Without a window manager nobody hands the window the focus.
        form.activateWindow();
        form.raise();
        Check(QTest::qWaitForWindowActive(&form, 20000), "the window became active");
        Check(QTest::qWaitFor([&form] { return form.WasActivated; }, 60000), "the first activation ran");
        std::printf("window %dx%d on a screen of %dx%d, device pixel ratio %.1f\n", form.width(),
                    form.height(), form.screen()->geometry().width(), form.screen()->geometry().height(),
                    form.devicePixelRatioF());
        DriveDemoPlayer(form, veziz, shots);
        DriveMessagesAndLooks(form, shots);
        DriveLargePlayerRebuild(form, largePlayer, shots);
    }
    CorvUtilShutdown();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "SOME CHECKS FAILED");
    return failures == 0 ? 0 : 1;
}
