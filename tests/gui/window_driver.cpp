// A driver that works the real window on a player the way a user does and
// reports what it saw: the window finds the player and lists its songs, the
// rebuild button recreates the database, songs dragged with the mouse from the
// song list onto the play list tree make a play list that `veziz playlists`
// shows, and a deleted song loses its file and its row once the question is
// answered. It saves screenshots of the window on the way (the main window at
// the size of the screen, a rebuild in progress, the delete question). Run it
// on a display (for example under xvfb-run):
//
//   velmora_window_driver VEZIZ_PROGRAM SCREENSHOT_FOLDER
//
// with VELMORA_DRIVE_ROOTS pointing at a drive that holds _system/media/audio.
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "app/Application.h"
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

// Answers the next question box with `answer`, saving a picture of it first.
void AnswerNextQuestion(QTimer& poll, const QString& folder, const QString& name,
                        QMessageBox::StandardButton answer) {
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&poll, folder, name, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        QCoreApplication::processEvents();
        if (!name.isEmpty())
            Check(box->grab().save(folder + "/" + name), "screenshot " + folder + "/" + name);
        box->button(answer)->click();
    });
    poll.start();
}

void ClickHeader(TSongListView& list, int column) {
    QHeaderView* header = list.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TApplication::InstallSupportHooks();
    CorvUtilStartup();
    SetApplicationTitle("Velmora Veziz");
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VEZIZ_PROGRAM SCREENSHOT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString veziz = QString::fromLocal8Bit(argv[1]);
    const QString shots = QString::fromLocal8Bit(argv[2]);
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
        const QString audioDir = form.EditDir->text();
        Check(!audioDir.isEmpty() && QDir(audioDir).exists(), "the player was found: " + audioDir);

        // The first activation lists every song (accents are taken out of file names).
        QStringList names = ListNames(form);
        names.sort();
        Check(names == SongFiles(audioDir), QString("the window lists every song: %1 rows, %2 song files")
                                                .arg(names.size())
                                                .arg(SongFiles(audioDir).size()));

        Save(form, shots, "main-window.png");

        // Rebuild over the existing database: the question, then the work with its
        // progress in the status bar.
        QTimer question;
        AnswerNextQuestion(question, shots, "", QMessageBox::Yes);
        bool progressSaved = false;
        QTimer progress;
        progress.setInterval(10);
        QObject::connect(&progress, &QTimer::timeout, [&] {
            if (progressSaved || !form.StatusBar1->ProgressShown()) return;
            progressSaved = true;
            Save(form, shots, "rebuild-in-progress.png");
        });
        progress.start();
        QTest::mouseClick(form.ButtonRebuild, Qt::LeftButton);
        progress.stop();
        Check(progressSaved, "the rebuild showed its progress");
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
        for (size_t row : list.SelectedRows()) dragged << list.model()->index(int(row), 1).data().toString();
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

        // Delete one song from the context menu.
        const QString victim = dragged.value(0, ListNames(form).value(0));
        list.selectionModel()->clearSelection();
        const int row = static_cast<int>(ListNames(form).indexOf(victim));
        list.selectionModel()->select(list.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTimer deleteQuestion;
        AnswerNextQuestion(deleteQuestion, shots, "delete-question.png", QMessageBox::Yes);
        form.Delete1->trigger();
        Check(!QFile::exists(audioDir + "/" + victim), "deleting " + victim + " removed its file");
        Check(!ListNames(form).contains(victim), "and its row");
        Check(!Run(veziz, {"list", audioDir}).contains(victim), "and its database row");
        std::printf("panel 1: %s\n", qPrintable(form.StatusBar1->PanelText(1)));
    }
    CorvUtilShutdown();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "SOME CHECKS FAILED");
    return failures == 0 ? 0 : 1;
}
