// The window and the player it shows: a player without MyDb or with a MyDb
// that is no player database, typed paths (no folder, a file, a player's root,
// a folder that is no player), and a player unplugged and plugged in again.
// Real folders, MyDb files made by the catalogue and by the sqlite3 shell, the
// real window on the offscreen platform.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "GuiTestEnv.h"
#include "PlayerWindowEnv.h"
#include "app/StatusBar.h"
#include "core/Catalogue.h"
#include "core/DemoPlayer.h"

using velmora::TForm1;
using velmora::test::AnswerQuestions;
using velmora::test::TPlayerWindow;

class TestPlayer : public QObject {
    Q_OBJECT

  private slots:
    void databaseProblems_data();
    void databaseProblems();
    void typedPaths_data();
    void typedPaths();
    void unpluggedAndPluggedInAgain();
};

namespace {

QString Panel(const TForm1& form, int panel) {
    return form.StatusBar1->PanelText(panel);
}

// A demo player under root with MyDb made by the catalogue's rebuild; answers
// its audio directory.
QString CataloguedDemoPlayer(const QString& root) {
    std::string error;
    const std::string audio = velmora::MakeDemoPlayer(root.toStdString(), error);
    if (audio.empty()) qFatal("no demo player: %s", error.c_str());
    velmora::TPlainCatalogueHost services(audio);
    velmora::TCatalogue catalogue(services);
    if (!catalogue.RebuildDatabase().Complete()) qFatal("the demo player's rebuild failed");
    return QString::fromStdString(audio);
}

// Types text into EditDir as a user does (replacing what is there) and presses Enter.
void TypePath(TForm1& form, const QString& text) {
    form.EditDir->setFocus();
    QTRY_VERIFY(form.EditDir->hasFocus());
    form.EditDir->selectAll();
    if (text.isEmpty())
        QTest::keyClick(form.EditDir, Qt::Key_Backspace);
    else
        QTest::keyClicks(form.EditDir, text);
    QTest::keyClick(form.EditDir, Qt::Key_Return);
}

QStringList PlaylistNames(const TPlayerWindow& player) {
    QStringList names;
    for (const QString& line : player.TreeText())
        if (!line.startsWith(' ')) names << line;
    return names;
}

}  // namespace

void TestPlayer::databaseProblems_data() {
    QTest::addColumn<QString>("myDb");  // what lies where MyDb belongs
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("rebuildOffered");
    QTest::newRow("no MyDb") << "none"
                             << "There is no player database (MyDb) in %1, so no songs are listed." << true;
    QTest::newRow("a text file") << "text"
                                 << "%1/MyDb is not a player database (" << true;
    QTest::newRow("a database without the player's tables") << "other tables"
                                                            << "%1/MyDb is not a player database (" << true;
    QTest::newRow("a folder") << "folder"
                              << "%1/MyDb is not a regular file" << false;
}

void TestPlayer::databaseProblems() {
    QFETCH(QString, myDb);
    QFETCH(QString, notice);
    QFETCH(bool, rebuildOffered);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "A"}, {"b.mp3", "B"}}));
    if (myDb == "text") {
        QFile file(player.Db());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("These are notes, not a database.\n");
    } else if (myDb == "other tables") {
        const QString shell = QStandardPaths::findExecutable("sqlite3");
        QVERIFY2(!shell.isEmpty(), "the sqlite3 shell is not installed");
        QProcess sqlite;
        sqlite.start(shell, {player.Db(), "create table notes(x); insert into notes values(1);"});
        QVERIFY(sqlite.waitForFinished(10000));
        QCOMPARE(sqlite.exitCode(), 0);
    } else if (myDb == "folder") {
        QVERIFY(QDir().mkpath(player.Db()));
    }
    const QByteArray before = QFileInfo(player.Db()).isFile() ? [&] {
        QFile file(player.Db());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }()
                                                               : QByteArray();

    player.Form = velmora::test::MakeForm();
    player.Form->EditDir->setText(player.AudioDir);
    QVERIFY(velmora::test::ShowActive(*player.Form));
    TForm1& form = *player.Form;

    // Said in the window, with the rebuild at hand where it is the way out.
    QVERIFY(form.NoticeBar->isVisible());
    QVERIFY2(form.NoticeText->text().startsWith(notice.arg(player.AudioDir)),
             qPrintable(form.NoticeText->text()));
    QCOMPARE(form.NoticeRebuild->isVisible(), rebuildOffered);
    if (myDb == "none") QVERIFY(player.ListNames().isEmpty());
    // The monitor's ticks change nothing on the player.
    form.TimerDirMonitorTimer();
    form.TimerDirMonitorTimer();
    if (myDb == "none") {
        // Nor does a dropped song, which could not be catalogued.
        const QString dropped = player.Env.Path("elsewhere.mp3");
        QVERIFY(TPlayerWindow::WriteSong(dropped, {"elsewhere.mp3", "Elsewhere"}));
        form.WMDropFiles({dropped.toStdString()});
        QVERIFY(!QFile::exists(player.Song("elsewhere.mp3")));
        QVERIFY2(Panel(form, 0).startsWith("Copy failed: the player has no database MyDb"),
                 qPrintable(Panel(form, 0)));
        QVERIFY(!QFile::exists(player.Db()));  // never an empty MyDb
    } else if (myDb != "folder") {
        QFile file(player.Db());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    if (!rebuildOffered) return;

    // The offered rebuild makes MyDb from the songs; the notice goes.
    AnswerQuestions(QMessageBox::Yes, [&] { form.NoticeRebuild->click(); });
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}));
    QCOMPARE(player.DbFileNames(), QStringList({"a.mp3", "b.mp3"}));
    QVERIFY(!form.NoticeBar->isVisible());
    QVERIFY2(Panel(form, 0).startsWith("Rebuilt: 2 songs"), qPrintable(Panel(form, 0)));
}

void TestPlayer::typedPaths_data() {
    QTest::addColumn<QString>("typed");      // relative to the test's folder
    QTest::addColumn<QString>("editDir");    // what EditDir holds afterwards, relative likewise
    QTest::addColumn<QString>("notice");     // NoticeBar's text, "" when hidden
    QTest::addColumn<QString>("songShown");  // a song the list shows afterwards, "" for none
    QTest::newRow("no such folder") << "nowhere"
                                    << "nowhere"
                                    << "No such folder: %1. Correct the path, or empty it to search for the "
                                       "player."
                                    << "";
    QTest::newRow("a file") << "notes.txt"
                            << "notes.txt"
                            << "Not a folder: %1. Correct the path, or empty it to search for the player."
                            << "";
    QTest::newRow("another player's root") << "E"
                                           << "E/_system/media/audio"
                                           << ""
                                           << "only on E.mp3";
    QTest::newRow("another player's audio directory") << "E/_system/media/audio"
                                                      << "E/_system/media/audio"
                                                      << ""
                                                      << "only on E.mp3";
    QTest::newRow("a folder that is no player")
        << "plain"
        << "plain"
        << "There is no player database (MyDb) in %1, so no songs are listed."
        << "";
}

void TestPlayer::typedPaths() {
    QFETCH(QString, typed);
    QFETCH(QString, editDir);
    QFETCH(QString, notice);
    QFETCH(QString, songShown);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"only on D.mp3", "D"}}));
    const QString onE = CataloguedDemoPlayer(player.Env.Path("E"));
    QVERIFY(TPlayerWindow::WriteSong(onE + "/only on E.mp3", {"only on E.mp3", "E"}));
    velmora::TPlainCatalogueHost services(onE.toStdString());
    velmora::TCatalogue catalogueOfE(services);
    QVERIFY(catalogueOfE.RefreshAll().Complete());
    QVERIFY(QDir().mkpath(player.Env.Path("plain")));
    QVERIFY(TPlayerWindow::WriteSong(player.Env.Path("plain/song.mp3"), {"song.mp3", "S"}));
    player.Env.MakeFile("notes.txt");
    player.Open();
    TForm1& form = *player.Form;
    QCOMPARE(player.ListNames(), QStringList({"only on D.mp3"}));

    const QString path = player.Env.Path(typed);
    TypePath(form, path);
    QCOMPARE(form.EditDir->text(), player.Env.Path(editDir));
    if (notice.startsWith("No") || notice.startsWith("Not")) {
        // Nothing else was loaded: the list keeps the player shown before, disabled.
        QCOMPARE(player.ListNames(), QStringList({"only on D.mp3"}));
        QVERIFY(!form.ListView1->isEnabled());
    } else if (songShown.isEmpty()) {
        QTRY_VERIFY(player.ListNames().isEmpty());
    } else {
        // Another player: its songs and play lists at once, nothing of the first.
        QTRY_VERIFY(player.ListNames().contains(songShown));
        QCOMPARE(player.ListNames().size(), int(velmora::DemoSongs().size()) + 1);
        QVERIFY(!player.ListNames().contains("only on D.mp3"));
        QCOMPARE(PlaylistNames(player), QStringList({"Road Trip", "Sam's Evening Mix"}));
    }
    if (notice.isEmpty()) {
        QVERIFY(!form.NoticeBar->isVisible());
    } else {
        QVERIFY(form.NoticeBar->isVisible());
        QVERIFY2(form.NoticeText->text().startsWith(notice.arg(path)), qPrintable(form.NoticeText->text()));
    }
    QVERIFY(!QFile::exists(player.Env.Path("plain/MyDb")));
    if (editDir != typed) return;

    // The ticks keep the user's text: no search replaces it.
    form.TimerDirMonitorTimer();
    form.TimerDirMonitorTimer();
    QCOMPARE(form.EditDir->text(), path);
    if (!notice.startsWith("No") && !notice.startsWith("Not")) return;
    QCOMPARE(Panel(form, 0), notice.arg(path).section(". ", 0, 0));
    QVERIFY(!form.ButtonRebuild->isEnabled());

    // Emptied, the path is searched for again: the player on D comes back.
    TypePath(form, "");
    QCOMPARE(form.EditDir->text(), player.AudioDir);
    QVERIFY(!form.NoticeBar->isVisible());
    QTRY_COMPARE(player.ListNames(), QStringList({"only on D.mp3"}));
}

void TestPlayer::unpluggedAndPluggedInAgain() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "A"}, {"b.mp3", "B"}}));
    player.Open();
    TForm1& form = *player.Form;
    form.RefreshAll(&form);
    QVERIFY2(Panel(form, 1).startsWith("Player "), qPrintable(Panel(form, 1)));

    const QString drive = player.Env.Path("D");
    QVERIFY(QDir().rename(drive, drive + "-away"));
    form.TimerDirMonitorTimer();
    QCOMPARE(Panel(form, 0), QString("No audio directory found.  Velmora unplugged"));
    QCOMPARE(Panel(form, 1), QString());  // no usage to show for a player that is not there
    form.TimerDirMonitorTimer();
    QCOMPARE(Panel(form, 1), QString());

    QVERIFY(QDir().rename(drive + "-away", drive));
    form.TimerDirMonitorTimer();
    // The player is shown again: the unplugged text has gone, the usage is back.
    QTRY_VERIFY2(Panel(form, 0).startsWith("Up to date: 2 songs"), qPrintable(Panel(form, 0)));
    QVERIFY2(Panel(form, 1).startsWith("Player "), qPrintable(Panel(form, 1)));
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}));
    QVERIFY(form.ButtonRebuild->isEnabled());
}

QTEST_MAIN(TestPlayer)
#include "test_player.moc"
