// The song list of the window over a real player folder and database: sorting
// by header clicks, the drag cursor, deleting songs from the menu, the keys and
// with no player, a file that cannot be deleted, the rebuild button, the
// directory monitor, the disk-usage panel and the database dump.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include "PlayerWindowEnv.h"
#include "app/Controls.h"
#include "db/Schema.h"

using velmora::TForm1;
using velmora::TSongListView;
using velmora::test::TPlayerWindow;
using velmora::test::TSongFile;

namespace {

// Five songs whose titles, artists and tracks make the sort cases: numbers that
// sort as numbers, a number against a word, two titles equal but for case.
// Artists differ beyond letter case: names equal but for case are one artist,
// shown with the spelling MyDb stored first.
const std::vector<TSongFile> kSortSongs = {
    {"a.mp3", "Zebra", "beta", "Album", 10},  {"b.mp3", "apple", "Alpha", "Album", 2},
    {"c.mp3", "10", "gamma", "Album", 1},     {"d.mp3", "9", "Delta", "Album", 3},
    {"e.mp3", "Apple", "aleph", "Album", 20},
};

// Clicks a header section as the user does.
void ClickHeader(TSongListView& list, int column) {
    QHeaderView* header = list.header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// While alive, the process acts as user "nobody" (it can take root back).
class TActAsNobody {
  public:
    TActAsNobody() { ok_ = seteuid(65534) == 0; }
    ~TActAsNobody() {
        if (ok_) (void)seteuid(0);
    }
    bool Ok() const { return ok_; }

  private:
    bool ok_ = false;
};

}  // namespace

class TestSongList : public QObject {
    Q_OBJECT

  private slots:
    void firstActivationFindsPlayerAndListsEachSongOnce();
    void sortByHeaderClicks_data();
    void sortByHeaderClicks();
    void rowsAddedAfterSortTakeTheirPlace();
    void aRowBroughtUpToDateIsShownAtOnce();
    void compareHandler();
    void dragCursorFollowsSelection();
    void deleteThreeRowsFromMenu();
    void deleteKeys_data();
    void deleteKeys();
    void deleteWithNothingSelected();
    void undeletableFileShownAgain();
    void noAudioDirectoryDeletesNothing();
    void rebuildButtonRecreatesDatabase();
    void monitorNoticesAddedAndRemovedFiles();
    void diskUsagePanel();
    void doubleClickOnPanelWritesDump();
};

void TestSongList::firstActivationFindsPlayerAndListsEachSongOnce() {
    // A player without MyDb yet, found by the first activation's search: the
    // search refreshes inside the refresh that asked; nothing is listed (nor is
    // an empty MyDb made) until the rebuild the window offers, and from then on
    // every song is listed once, however often it refreshes.
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"f1.mp3", "One"}, {"f2.mp3", "Two"}}));
    QVERIFY(player.CopyFixture("wma_content_and_extended_description.wma", player.Song("f3.wma")));
    player.Form = velmora::test::MakeForm();
    QVERIFY(player.Form->EditDir->text().isEmpty());
    QVERIFY(velmora::test::ShowActive(*player.Form));
    QCOMPARE(player.Form->EditDir->text(), player.AudioDir);
    QVERIFY(player.ListNames().isEmpty());
    QVERIFY(!QFile::exists(player.Db()));
    QVERIFY(player.Form->NoticeRebuild->isVisible());
    player.Form->NoticeRebuild->click();
    QCOMPARE(player.SortedListNames(), QStringList({"f1.mp3", "f2.mp3", "f3.wma"}));
    player.Form->RefreshAll(player.Form.get());
    player.Form->RefreshAll(player.Form.get());
    QCOMPARE(player.SortedListNames(), QStringList({"f1.mp3", "f2.mp3", "f3.wma"}));
    QVERIFY(player.Form->StatusStack.empty());
    QCOMPARE(player.Form->BusyCount, 0);
    QCOMPARE(player.Form->WorkCount, 0);
}

void TestSongList::sortByHeaderClicks_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("markedColumn");
    QTest::addColumn<int>("mark");

    // A click on "File Name" first gives equal texts a known order (the sort keeps it).
    QTest::newRow("title ascending, numbers as numbers, case ignored")
        << QList<int>{1, 2} << 2 << QStringList{"9", "10", "apple", "Apple", "Zebra"} << 2 << 5;
    QTest::newRow("title again: descending")
        << QList<int>{1, 2, 2} << 2 << QStringList{"Zebra", "apple", "Apple", "10", "9"} << 2 << 6;
    QTest::newRow("then artist: ascending, only artist marked")
        << QList<int>{1, 2, 3} << 3 << QStringList{"aleph", "Alpha", "beta", "Delta", "gamma"} << 3 << 5;
    QTest::newRow("track: 2 before 10")
        << QList<int>{5} << 5 << QStringList{"1", "2", "3", "10", "20"} << 5 << 5;
    QTest::newRow("track, then file name")
        << QList<int>{5, 1} << 1 << QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"} << 1 << 5;
    QTest::newRow("file name twice: descending")
        << QList<int>{1, 1} << 1 << QStringList{"e.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"} << 1 << 6;
    QTest::newRow("the last column is marked too")
        << QList<int>{11} << 11 << QStringList{"4", "4", "4", "4", "4"} << 11 << 5;
}

void TestSongList::sortByHeaderClicks() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    QFETCH(int, markedColumn);
    QFETCH(int, mark);

    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSortSongs));
    player.Open();
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
    QVERIFY(player.HeaderMarks().isEmpty());  // no mark before the first click

    for (int click : clicks) ClickHeader(player.List(), click);
    QCOMPARE(player.Column(column), expected);
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{markedColumn, mark}}));
    const int sortColumn = player.Catalogue().SortColumn;
    QCOMPARE(std::abs(sortColumn), markedColumn + 1);
    QCOMPARE(sortColumn > 0, mark == 5);
    // The rows follow their files: each file name still shows its own title.
    for (const TSongFile& song : kSortSongs)
        QCOMPARE(player.Column(2).at(player.RowOf(song.Name)), song.Title);
}

void TestSongList::rowsAddedAfterSortTakeTheirPlace() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSortSongs));
    player.Open();
    ClickHeader(player.List(), 1);
    ClickHeader(player.List(), 2);
    // Selection follows the sorted rows, and the handlers get the catalogue's row.
    player.SelectFiles({"c.mp3"});
    ClickHeader(player.List(), 2);
    QCOMPARE(player.List().SelectedViewRows(), std::vector<int>{3});
    QCOMPARE(player.List().SelectedRows().size(), size_t(1));
    QCOMPARE(player.Catalogue().SongList.SubItem(player.List().SelectedRows()[0], velmora::SubFileName),
             std::string("c.mp3"));

    // Songs a refresh adds go into their places, not to the end.
    QVERIFY(player.WriteSong({"0.mp3", "0", "Artist", "Album", 1}));
    QVERIFY(player.WriteSong({"m.mp3", "Mango", "Artist", "Album", 1}));
    player.Form->RefreshAll(player.Form.get());
    QCOMPARE(player.Column(2), QStringList({"Zebra", "Mango", "apple", "Apple", "10", "9", "0"}));
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{2, 6}}));
    ClickHeader(player.List(), 3);
    ClickHeader(player.List(), 2);
    // Equal titles keep the artist order: "aleph" (Apple) before "Alpha" (apple).
    QCOMPARE(player.Column(2), QStringList({"0", "9", "10", "Apple", "apple", "Mango", "Zebra"}));
}

// A catalogued file re-read by a refresh has its row replaced in place: the view
// must repaint that row with the new texts, not keep showing the old ones.
void TestSongList::aRowBroughtUpToDateIsShownAtOnce() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSortSongs));
    player.Open();
    const size_t row = player.RowOf("c.mp3");
    QAbstractItemModel* model = player.Form->ListView1->model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    velmora::TSongListRow updated = player.Catalogue().SongList.Row(row);
    updated.SubItems[velmora::SubTitle] = "Retitled";
    player.Catalogue().SongList.Replace(row, updated);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), static_cast<int>(row));
    QCOMPARE(player.Column(2).at(static_cast<int>(row)), QStringLiteral("Retitled"));  // 2 = "Title"
}

void TestSongList::compareHandler() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSortSongs));
    player.Open();
    TForm1& form = *player.Form;
    const size_t c = player.RowOf("c.mp3"), d = player.RowOf("d.mp3"), b = player.RowOf("b.mp3"),
                 e = player.RowOf("e.mp3");
    QCOMPARE(player.Catalogue().SortColumn, 0);
    QVERIFY(form.ListView1Compare(c, b) > 0);  // no sort yet: by file name
    QCOMPARE(player.Catalogue().SortColumn, 2);
    player.Catalogue().SortColumn = 3;         // title
    QVERIFY(form.ListView1Compare(d, c) < 0);  // 9 < 10
    QCOMPARE(form.ListView1Compare(b, e), 0);  // apple = Apple
    QVERIFY(form.ListView1Compare(c, b) < 0);  // "10" against "apple": text
    player.Catalogue().SortColumn = -3;
    QVERIFY(form.ListView1Compare(d, c) > 0);
}

void TestSongList::dragCursorFollowsSelection() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSortSongs));
    player.Open();
    const struct {
        QStringList selected;
        TSongListView::TDragCursor cursor;
    } steps[] = {{{"a.mp3"}, TSongListView::crDrag},
                 {{"a.mp3", "c.mp3"}, TSongListView::crMultiDrag},
                 {{"a.mp3", "b.mp3", "e.mp3"}, TSongListView::crMultiDrag},
                 {{"e.mp3"}, TSongListView::crDrag},
                 {{}, TSongListView::crDrag}};
    for (const auto& step : steps) {
        player.SelectFiles(step.selected);
        QCOMPARE(player.List().DragCursor(), step.cursor);
    }
    // Real clicks: Ctrl adds a second row.
    const QRect first = player.List().visualRect(player.List().model()->index(0, 1));
    const QRect second = player.List().visualRect(player.List().model()->index(1, 1));
    QTest::mouseClick(player.List().viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QCOMPARE(player.List().DragCursor(), TSongListView::crDrag);
    QTest::mouseClick(player.List().viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QCOMPARE(player.List().DragCursor(), TSongListView::crMultiDrag);
    QVERIFY(player.List().DragPicture().width() > 16);
}

void TestSongList::deleteThreeRowsFromMenu() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"s1.mp3", "One", "A", "Gone", 1},
                               {"s2.mp3", "Two", "A", "Gone", 2},
                               {"s3.mp3", "Three", "A", "Gone", 3},
                               {"s4.mp3", "Four", "B", "Stay", 1},
                               {"s5.mp3", "Five", "B", "Stay", 2}}));
    QFile m3u(player.Song("mix.m3u"));
    QVERIFY(m3u.open(QIODevice::WriteOnly));
    m3u.write("s1.mp3\r\ns4.mp3\r\ns2.mp3\r\n");
    m3u.close();
    player.Open();
    player.Form->RefreshPlaylists();
    QCOMPARE(player.TreeText(), QStringList({"mix", "  s1.mp3", "  s4.mp3", "  s2.mp3"}));
    QCOMPARE(player.Query("select count(*) from albumTable where cAlbumTitle = 'Gone';"), QStringList{"1"});

    player.SelectFiles({"s3.mp3", "s1.mp3", "s2.mp3"});
    player.Form->Delete1->trigger();

    for (const char* gone : {"s1.mp3", "s2.mp3", "s3.mp3"}) QVERIFY(!QFile::exists(player.Song(gone)));
    QVERIFY(QFile::exists(player.Song("s4.mp3")));
    QCOMPARE(player.SortedListNames(), QStringList({"s4.mp3", "s5.mp3"}));
    QCOMPARE(player.DbFileNames(), QStringList({"s4.mp3", "s5.mp3"}));
    QCOMPARE(player.TreeText(), QStringList({"mix", "  s4.mp3"}));
    QCOMPARE(player.Query("select count(*) from playsongTable;"), QStringList{"1"});
    // The last songs of the album took it with them.
    QCOMPARE(player.Query("select cAlbumTitle from albumTable order by cAlbumTitle;"), QStringList{"Stay"});
    QCOMPARE(player.Form->WorkCount, 0);
    QCOMPARE(player.Form->BusyCount, 0);
    QVERIFY(player.Form->StatusStack.empty());
}

void TestSongList::deleteKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << true;
    // Qt's code of "." is 46, the virtual key of Delete: it must not delete.
    QTest::newRow("period") << int(Qt::Key_Period) << int(Qt::NoModifier) << false;
    QTest::newRow("letter D") << int(Qt::Key_D) << int(Qt::NoModifier) << false;
}

void TestSongList::deleteKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, deletes);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"k1.mp3", "One"}, {"k2.mp3", "Two"}}));
    player.Open();
    player.List().setFocus();
    player.SelectFiles({"k2.mp3"});

    QTest::keyRelease(&player.List(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QFile::exists(player.Song("k2.mp3")), !deletes);
    const QStringList left = deletes ? QStringList{"k1.mp3"} : QStringList{"k1.mp3", "k2.mp3"};
    QCOMPARE(player.SortedListNames(), left);
    QCOMPARE(player.DbFileNames(), left);

    // An auto-repeated release (a held key) is not a second key up.
    if (deletes) {
        player.SelectFiles({"k1.mp3"});
        QKeyEvent repeat(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(&player.List(), &repeat);
        QVERIFY(QFile::exists(player.Song("k1.mp3")));
    }
}

void TestSongList::deleteWithNothingSelected() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"n1.mp3", "One"}, {"n2.mp3", "Two"}, {"n3.mp3", "Three"}}));
    player.Open();
    // A file removed behind the program's back: the purge and refresh of a
    // deletion with nothing selected still catch up with it.
    QVERIFY(QFile::remove(player.Song("n3.mp3")));
    player.List().selectionModel()->clearSelection();
    QTest::keyRelease(&player.List(), Qt::Key_Delete);
    QVERIFY(QFile::exists(player.Song("n1.mp3")));
    QVERIFY(QFile::exists(player.Song("n2.mp3")));
    QCOMPARE(player.SortedListNames(), QStringList({"n1.mp3", "n2.mp3"}));
    QCOMPARE(player.DbFileNames(), QStringList({"n1.mp3", "n2.mp3"}));
}

void TestSongList::undeletableFileShownAgain() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"keep.mp3", "Keep"}, {"other.mp3", "Other"}, {"go.mp3", "Go"}}));
    player.Open();
    ClickHeader(player.List(), 1);  // by file name: go, keep, other
    const QString keep = player.Song("keep.mp3");
    const bool asRoot = geteuid() == 0;
    // A file the deletion cannot remove. Root removes any file, so as root the
    // player's folder gets the sticky bit and the deletion runs as another user:
    // that user may remove its own files there (go.mp3) but not root's (keep.mp3).
    // Any other user gets a read-only folder, where no file can be removed.
    QStringList selected{"keep.mp3"};
    if (asRoot) {
        QVERIFY(chmod(player.Env.Path("").toUtf8().constData(), 0755) == 0);
        for (const char* folder : {"D", "D/_system", "D/_system/media"})
            QVERIFY(chmod(player.Env.Path(folder).toUtf8().constData(), 0755) == 0);
        QVERIFY(chmod(player.AudioDir.toUtf8().constData(), 01777) == 0);
        QVERIFY(chmod(player.Db().toUtf8().constData(), 0666) == 0);
        QVERIFY(chmod(keep.toUtf8().constData(), 0444) == 0);
        QVERIFY(chown(player.Song("go.mp3").toUtf8().constData(), 65534, 65534) == 0);
        selected << "go.mp3";
    } else {
        QVERIFY(chmod(player.AudioDir.toUtf8().constData(), 0555) == 0);
    }
    player.SelectFiles(selected);
    {
        TActAsNobody nobody;
        if (asRoot) QVERIFY(nobody.Ok());
        // Acting as another user the settings may be unreadable, and then the
        // question is asked: the answer is yes.
        velmora::test::AnswerQuestions(QMessageBox::Yes, [&] { player.Form->Delete1Click(); });
    }
    if (!asRoot) QVERIFY(chmod(player.AudioDir.toUtf8().constData(), 0755) == 0);

    QVERIFY(QFile::exists(keep));
    // Its row never left the list: the file and its rows stay together.
    if (asRoot) {
        QVERIFY(!QFile::exists(player.Song("go.mp3")));
        QCOMPARE(player.ListNames(), QStringList({"keep.mp3", "other.mp3"}));
        QCOMPARE(player.DbFileNames(), QStringList({"keep.mp3", "other.mp3"}));
    } else {
        QCOMPARE(player.ListNames(), QStringList({"go.mp3", "keep.mp3", "other.mp3"}));
        QCOMPARE(player.DbFileNames(), QStringList({"go.mp3", "keep.mp3", "other.mp3"}));
    }
}

void TestSongList::noAudioDirectoryDeletesNothing() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"p1.mp3", "One"}, {"p2.mp3", "Two"}}));
    player.Open();
    player.SelectFiles({"p1.mp3", "p2.mp3"});
    // The player goes away: the typed folder is gone and no drive holds one.
    player.Form->EditDir->setText(player.Env.Path("gone/_system/media/audio"));
    player.Env.SetDriveRoots({player.Env.Path("nowhere")});
    player.Form->Delete1Click();
    QVERIFY(QFile::exists(player.Song("p1.mp3")));
    QVERIFY(QFile::exists(player.Song("p2.mp3")));
    QCOMPARE(player.DbFileNames(), QStringList({"p1.mp3", "p2.mp3"}));
    // With no player the list shows nothing and cannot be used.
    QVERIFY(player.ListNames().isEmpty());
    QVERIFY(!player.List().isEnabled());
}

void TestSongList::rebuildButtonRecreatesDatabase() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"r1.mp3", "One"}, {"r2.mp3", "Two"}}));
    QVERIFY(player.CopyFixture("wma_content_and_extended_description.wma", player.Song("r3.wma")));
    QVERIFY(player.CopyFixture("cbr128_id3v1.mp3", player.Song("r4.mp3")));
    player.Open();
    QCOMPARE(player.SortedListNames(), QStringList({"r1.mp3", "r2.mp3", "r3.wma", "r4.mp3"}));

    // Damage the database behind the program's back: a stray song and play list.
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(player.Db().toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "INSERT INTO songTable (iSongId, cFileName) VALUES (99, 'ghost.mp3');"
                              "INSERT INTO playlistTable VALUES (7, 'Stray', '', 4);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    player.Form->RefreshPlaylists();
    QCOMPARE(player.TreeText(), QStringList({"Stray"}));
    QVERIFY(player.Form->ButtonRebuild->isEnabled());
    // MyDb is there: the rebuild asks first, and the answer is yes.
    velmora::test::AnswerQuestions(QMessageBox::Yes,
                                   [&] { QTest::mouseClick(player.Form->ButtonRebuild, Qt::LeftButton); });

    QCOMPARE(player.DbFileNames(), QStringList({"r1.mp3", "r2.mp3", "r3.wma", "r4.mp3"}));
    // Play lists are the user's: the rebuild carries them over, and the tree shows them at once.
    QCOMPARE(player.Query("select iPlaylistId, cPlaylistName from playlistTable;"), QStringList{"7|Stray"});
    QCOMPARE(player.Query("select * from dirTable order by iDirId;"),
             QStringList({"1|C:|-559030611", "2|_system|1", "3|media|2", "4|audio|3"}));
    QCOMPARE(player.SortedListNames(), QStringList({"r1.mp3", "r2.mp3", "r3.wma", "r4.mp3"}));
    QCOMPARE(player.TreeText(), QStringList({"Stray"}));
    // The rows show the files' tags.
    const int wmaRow = player.RowOf("r3.wma");
    QVERIFY(!player.Column(3).at(wmaRow).isEmpty());
    QCOMPARE(player.Form->WorkCount, 0);
    QCOMPARE(player.Form->BusyCount, 0);
}

void TestSongList::monitorNoticesAddedAndRemovedFiles() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"m1.mp3", "One"}, {"m2.mp3", "Two"}}));
    player.Open();
    int ticks = 0;
    // Ticks that could look: one that fires inside a refresh (work under way) does nothing.
    TForm1* form = player.Form.get();
    connect(form->TimerDirMonitor, &QTimer::timeout, this, [&ticks, form] {
        if (form->WorkCount == 0) ++ticks;
    });
    player.Form->TimerDirMonitor->start();
    // The first tick records the listing; on a watched folder the timer ticks
    // every 5 s, so the wait must outlast one such interval with room to spare.
    QTRY_VERIFY_WITH_TIMEOUT(!player.Catalogue().LastListing.empty(), 15000);

    ticks = 0;
    QVERIFY(player.WriteSong({"m3.mp3", "Three"}));
    QTRY_VERIFY_WITH_TIMEOUT(player.RowOf("m3.mp3") >= 0, 10000);
    QVERIFY2(ticks <= 2, qPrintable(QString("seen after %1 ticks").arg(ticks)));
    QCOMPARE(player.DbFileNames(), QStringList({"m1.mp3", "m2.mp3", "m3.mp3"}));

    ticks = 0;
    QVERIFY(QFile::remove(player.Song("m1.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(player.RowOf("m1.mp3") < 0, 10000);
    QVERIFY2(ticks <= 2, qPrintable(QString("seen after %1 ticks").arg(ticks)));
    QCOMPARE(player.DbFileNames(), QStringList({"m2.mp3", "m3.mp3"}));
    player.Form->TimerDirMonitor->stop();

    // Work under way keeps the monitor quiet.
    QVERIFY(player.WriteSong({"m4.mp3", "Four"}));
    player.Form->WorkCount = 1;
    player.Form->TimerDirMonitorTimer();
    QCOMPARE(player.RowOf("m4.mp3"), -1);
    player.Form->WorkCount = 0;
    // A new file waits until its size has held for a tick (it may still be copied).
    player.Form->TimerDirMonitorTimer();
    QCOMPARE(player.RowOf("m4.mp3"), -1);
    player.Form->TimerDirMonitorTimer();
    QVERIFY(player.RowOf("m4.mp3") >= 0);
}

void TestSongList::diskUsagePanel() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"u1.mp3", "One"}}));
    player.Open();
    QCOMPARE(player.Form->StatusBar1->PanelText(1), QString("Disk usage"));
    player.Form->RefreshAll(player.Form.get());
    const QString text = player.Form->StatusBar1->PanelText(1);
    QVERIFY2(QRegularExpression("^Player \\d{1,3}% Full\\. \\d+ Megs Remaining$").match(text).hasMatch(),
             qPrintable(text));
    const int width = player.Form->StatusBar1->PanelWidth(1);
    QCOMPARE(width, player.Form->StatusBar1->Panel(1)->fontMetrics().horizontalAdvance(text) + 20);
    QCOMPARE(player.Form->StatusBar1->PanelWidth(0), player.Form->StatusBar1->width() - width);
}

void TestSongList::doubleClickOnPanelWritesDump() {
    TPlayerWindow player;
    // The dump goes to the user's state folder: here one of the test's own.
    qputenv("XDG_STATE_HOME", player.Env.Path(QStringLiteral("state")).toUtf8());
    const QString dump = QString::fromStdString(velmora::DumpFilePath());
    QCOMPARE(dump, player.Env.Path(QStringLiteral("state/velmora-veziz/Dump.txt")));
    QVERIFY(player.WriteSongs({{"x1.mp3", "Dumped"}}));
    player.Open();

    // A double click on one of the panel's controls is not one on the panel.
    QTest::mouseDClick(player.Form->Label1, Qt::LeftButton);
    QVERIFY(!QFile::exists(dump));
    const QPoint empty = velmora::test::EmptyPointOf(player.Form->Panel1);
    QVERIFY(player.Form->Panel1->childAt(empty) == nullptr);
    QTest::mouseDClick(player.Form->Panel1, Qt::LeftButton, Qt::NoModifier, empty);

    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    QFile::remove(dump);
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(text.contains("\r\nCREATE TABLE songTable"));
    QVERIFY(text.contains("'x1.mp3'"));
    QVERIFY(!text.contains(";CREATE"));
}

QTEST_MAIN(TestSongList)
#include "test_songlist.moc"
