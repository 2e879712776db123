// The questions the window asks before work that cannot be undone: deleting
// song files (from the menu, the keys and the trash), deleting a play list
// with entries, and rebuilding over an existing MyDb; answered yes and no.
#include <QAction>
#include <QMessageBox>

#include "GuiTestEnv.h"
#include "PlayerWindowEnv.h"
#include "app/Controls.h"
#include "app/PlaylistTreeView.h"
#include "app/SongListView.h"
#include "app/StatusBar.h"
#include "corvutil/CorvReg.h"

using velmora::TDropTarget;
using velmora::test::AnswerQuestions;
using velmora::test::TPlayerWindow;

// Qt Test runs each private slot as a test case, and a slot ending in _data supplies the rows for
// the slot of the same name without that suffix. Each row runs on a fresh TPlayerWindow, so no
// state passes between rows.
class TestQuestions : public QObject {
    Q_OBJECT

  private slots:
    void songDeletion_data();
    void songDeletion();
    void manyNamesShortened();
    void notAgainTurnsTheQuestionOff();
    void playlistDeletion_data();
    void playlistDeletion();
    void rebuild_data();
    void rebuild();
    void rebuildCountsAndNamesTheFilesItRenames();
    void refusedWhileWorkRunsBeforeAnyQuestion();
};

namespace {

// Deletes the selected rows the way `how` names.
void DeleteSelectedSongs(TPlayerWindow& player, const QString& how) {
    // The four names match the rows built in songDeletion_data. Any other name stops the run with
    // qFatal, so a misspelt row fails loudly instead of deleting nothing and passing as a "no"
    // answer.
    if (how == "menu")
        player.Form->Delete1->trigger();
    else if (how == "Delete")
        QTest::keyRelease(&player.List(), Qt::Key_Delete);
    else if (how == "Backspace")
        QTest::keyRelease(&player.List(), Qt::Key_Backspace);
    else if (how == "trash")
        player.Form->ListView1EndDrag(TDropTarget::Trash, {});
    else
        qFatal("no way to delete called %s", qPrintable(how));
}

}  // namespace

void TestQuestions::songDeletion_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("yes");
    // This builds eight rows: each of the four ways of deleting, answered both yes and no.
    for (const char* how : {"menu", "Delete", "Backspace", "trash"}) {
        QTest::addRow("%s, yes", how) << how << true;
        QTest::addRow("%s, no", how) << how << false;
    }
}

void TestQuestions::songDeletion() {
    QFETCH(QString, how);
    QFETCH(bool, yes);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a1.mp3", "One"}, {"a2.mp3", "Two"}, {"a3.mp3", "Three"}}));
    player.Open();
    velmora::WriteRegInteger("Settings", "ConfirmDelete", 1);
    player.SelectFiles({"a1.mp3", "a3.mp3"});

    // AnswerQuestions runs the lambda, answers every question it raises with the given button, and
    // returns the texts it saw. The count is checked next, so a second question would fail the
    // test.
    const QStringList asked =
        AnswerQuestions(yes ? QMessageBox::Yes : QMessageBox::No, [&] { DeleteSelectedSongs(player, how); });
    // One question naming how many songs and which, and that they go for good.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith("Delete 2 songs from the player?"), qPrintable(asked[0]));
    // The selected names follow one per line in the order a1, a3. A "|" ends the list and divides
    // the question from the closing sentence checked below.
    QVERIFY(asked[0].contains("\na1.mp3\na3.mp3|"));
    QVERIFY(asked[0].endsWith("The files are removed from the player for good."));

    // With yes both selected files go; with no both stay. a2.mp3 was never selected, so it must
    // survive either answer.
    QCOMPARE(QFile::exists(player.Song("a1.mp3")), !yes);
    QCOMPARE(QFile::exists(player.Song("a3.mp3")), !yes);
    QVERIFY(QFile::exists(player.Song("a2.mp3")));
    // The list view and the database must agree with each other and with the disk, whichever way
    // the answer went.
    const QStringList left = yes ? QStringList{"a2.mp3"} : QStringList{"a1.mp3", "a2.mp3", "a3.mp3"};
    QCOMPARE(player.SortedListNames(), left);
    QCOMPARE(player.DbFileNames(), left);
}

void TestQuestions::manyNamesShortened() {
    std::vector<std::string> names;
    for (int i = 1; i <= 7; ++i) names.push_back("song " + std::to_string(i) + ".mp3");
    // SongDeletionQuestion is called directly, without a window. With seven names it shows the
    // first five and counts the rest, giving "... and 2 more" (7 - 5). A single name takes the
    // singular "song" and has no tail.
    QCOMPARE(velmora::TForm1::SongDeletionQuestion(names),
             QString("Delete 7 songs from the player?\n\nsong 1.mp3\nsong 2.mp3\nsong 3.mp3\nsong 4.mp3\n"
                     "song 5.mp3\n... and 2 more"));
    QCOMPARE(velmora::TForm1::SongDeletionQuestion({"one.mp3"}),
             QString("Delete 1 song from the player?\n\none.mp3"));
}

void TestQuestions::notAgainTurnsTheQuestionOff() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"b1.mp3", "One"}, {"b2.mp3", "Two"}}));
    player.Open();
    velmora::WriteRegInteger("Settings", "ConfirmDelete", 1);
    player.SelectFiles({"b1.mp3"});
    // The trailing true is the one difference from songDeletion, and after it ConfirmDelete reads
    // 0. The default of 1 passed to ReadRegInteger means a missing value would still count as
    // asking.
    QCOMPARE(AnswerQuestions(
                 QMessageBox::Yes, [&] { DeleteSelectedSongs(player, "Delete"); }, true)
                 .size(),
             1);
    QVERIFY(!QFile::exists(player.Song("b1.mp3")));
    QCOMPARE(velmora::ReadRegInteger("Settings", "ConfirmDelete", 1), 0);

    // From now on the deletion asks nothing.
    player.SelectFiles({"b2.mp3"});
    // The answer No is given, yet the file below is gone. This proves no question was shown, since
    // a No would have kept it.
    QCOMPARE(AnswerQuestions(QMessageBox::No, [&] { DeleteSelectedSongs(player, "trash"); }).size(), 0);
    QVERIFY(!QFile::exists(player.Song("b2.mp3")));
}

void TestQuestions::playlistDeletion_data() {
    QTest::addColumn<QString>("node");  // "list" (with entries), "empty" (no entries) or "entry"
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    // In the "empty" and "entry" rows nothing is asked, so their yes value is never used.
    for (const char* how : {"menu", "Delete", "trash"}) {
        QTest::addRow("play list with entries, %s, yes", how) << "list" << how << true << true;
        QTest::addRow("play list with entries, %s, no", how) << "list" << how << false << true;
        QTest::addRow("empty play list, %s", how) << "empty" << how << false << false;
        QTest::addRow("entry, %s", how) << "entry" << how << false << false;
    }
}

void TestQuestions::playlistDeletion() {
    QFETCH(QString, node);
    QFETCH(QString, how);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"c1.mp3", "One"}, {"c2.mp3", "Two"}}));
    player.Open();
    velmora::WriteRegInteger("Settings", "ConfirmDelete", 1);
    player.SelectFiles({"c1.mp3", "c2.mp3"});
    // A drop with songs makes a play list holding both as entries. The drop with no songs makes a
    // second, empty play list. RefreshPlaylists is needed before the tree shows either.
    player.Catalogue().DropSongsOnTree(nullptr, {"c1.mp3", "c2.mp3"});
    player.Catalogue().DropSongsOnTree(nullptr, {});
    player.Form->RefreshPlaylists();
    QCOMPARE(player.TreeText(), QStringList({"New play list", "  c1.mp3", "  c2.mp3", "New play list"}));

    velmora::TPlaylistTree& tree = player.Catalogue().Playlists;
    // TopLevel(0) is the list with entries, TopLevel(1) is the empty one, and Child(0) is its
    // first entry, c1.mp3.
    velmora::TPlaylistNode* target = node == "list"    ? tree.TopLevel(0)
                                     : node == "empty" ? tree.TopLevel(1)
                                                       : tree.TopLevel(0)->Child(0);
    player.SelectNode(target);
    const QStringList questions = AnswerQuestions(yes ? QMessageBox::Yes : QMessageBox::No, [&] {
        if (how == "menu")
            player.Form->Delete2->trigger();
        else if (how == "Delete")
            QTest::keyRelease(&player.Tree(), Qt::Key_Delete);
        else
            player.Form->TreeViewPlaylistsEndDrag(TDropTarget::Trash, {});
    });
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(questions[0], QString("Delete the play list \"New play list\" with its 2 entries?|"
                                       "The songs stay on the player."));
    }
    // Only a play list with entries is asked about. Empty lists and single entries are removed at
    // once, so for them deleted is true whatever the answer.
    const bool deleted = !asked || yes;
    QStringList expected = {"New play list", "  c1.mp3", "  c2.mp3", "New play list"};
    // Removing the first list leaves only the empty one. Removing the empty list leaves the first
    // with its entries. Removing the entry leaves c2.mp3 under the first list.
    if (deleted && node == "list") expected = {"New play list"};
    if (deleted && node == "empty") expected = {"New play list", "  c1.mp3", "  c2.mp3"};
    if (deleted && node == "entry") expected = {"New play list", "  c2.mp3", "New play list"};
    QCOMPARE(player.TreeText(), expected);
    // Songs never leave the player through the tree.
    QVERIFY(QFile::exists(player.Song("c1.mp3")));
    QVERIFY(QFile::exists(player.Song("c2.mp3")));
}

void TestQuestions::rebuild_data() {
    QTest::addColumn<bool>("withDb");
    QTest::addColumn<bool>("yes");
    QTest::newRow("MyDb there, yes") << true << true;
    QTest::newRow("MyDb there, no") << true << false;
    QTest::newRow("no MyDb yet") << false << false;
}

void TestQuestions::rebuild() {
    QFETCH(bool, withDb);
    QFETCH(bool, yes);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"d1.mp3", "One"}}));
    player.Open();
    // A play list that lives only in the database: a rebuild keeps it.
    player.Catalogue().DropSongsOnTree(nullptr, {"d1.mp3"});
    QCOMPARE(player.DbPlaylists().size(), 1);
    // d2.mp3 is written after Open, so only a completed rebuild puts it in the database. Its
    // presence is how the test tells rebuilt from refused.
    QVERIFY(player.WriteSongs({{"d2.mp3", "Two"}}));
    if (!withDb) QVERIFY(QFile::remove(player.Db()));

    const QStringList asked =
        AnswerQuestions(yes ? QMessageBox::Yes : QMessageBox::No, [&] { player.Form->ButtonRebuildClick(); });
    QCOMPARE(asked.size(), withDb ? 1 : 0);
    if (withDb) {
        QVERIFY(asked[0].startsWith("Rebuild the player's database?|"));
        QVERIFY(asked[0].contains("Kept: the song files, and every play list"));
        QVERIFY(asked[0].contains("Replaced: every song row"));
    }
    // Without MyDb the rebuild runs unasked. With MyDb it runs only on yes.
    const bool rebuilt = !withDb || yes;
    QCOMPARE(player.DbFileNames(), rebuilt ? QStringList({"d1.mp3", "d2.mp3"}) : QStringList({"d1.mp3"}));
    // The play list lives on where there was a MyDb to keep it from.
    QCOMPARE(player.DbPlaylists().size(), withDb ? 1 : 0);
    // The result stays in the status bar.
    if (rebuilt)
        QCOMPARE(player.Form->StatusBar1->PanelText(0), withDb ? QString("Rebuilt: 2 songs, 1 play list")
                                                               : QString("Rebuilt: 2 songs, 0 play lists"));
}

void TestQuestions::rebuildCountsAndNamesTheFilesItRenames() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"d1.mp3", "One"}}));
    player.Open();
    // Names the player cannot show, put there by another program.
    QVERIFY(player.WriteSongs({{"Caf\u00e9.mp3", "Two"}, {"\u041a\u0438\u043d\u043e.mp3", "Three"}}));
    const QStringList asked = AnswerQuestions(QMessageBox::Yes, [&] { player.Form->ButtonRebuildClick(); });
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains("Renamed: 2 song files to the names the player shows"), qPrintable(asked[0]));
    // When files are renamed, the question no longer claims the song files are kept.
    QVERIFY2(!asked[0].contains("Kept: the song files"), qPrintable(asked[0]));
    // The expected order puts the capitalised names before "d1.mp3", as a byte-wise sort would.
    QCOMPARE(player.DbFileNames(), QStringList({"Cafe.mp3", "Kino.mp3", "d1.mp3"}));
    const QString result = player.Form->StatusBar1->PanelText(0);
    // The status line gives the rename count and then each old -> new pair.
    QVERIFY2(result.startsWith("Rebuilt: 3 songs, 0 play lists, 2 renamed: "), qPrintable(result));
    QVERIFY2(result.contains(QString::fromUtf8("Caf\u00e9.mp3 -> Cafe.mp3")), qPrintable(result));
    QVERIFY2(result.contains(QString::fromUtf8("\u041a\u0438\u043d\u043e.mp3 -> Kino.mp3")),
             qPrintable(result));
}

// Work that cannot start while other work runs is refused at once, before any
// question: a deletion asked for while a rebuild lets events through neither
// asks nor holds the rebuild, and deletes nothing.
void TestQuestions::refusedWhileWorkRunsBeforeAnyQuestion() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a1.mp3", "One"}, {"a2.mp3", "Two"}, {"a3.mp3", "Three"}}));
    player.Open();
    velmora::WriteRegInteger("Settings", "ConfirmDelete", 1);
    player.SelectFiles({"a1.mp3"});
    // Without a MyDb the rebuild asks nothing itself.
    QVERIFY(QFile::remove(player.Db()));
    bool duringWork = false;
    // A zero-delay timer fires only when the event loop next runs. Here that is while the rebuild
    // lets events through, so duringWork records whether the deletion really overlapped the
    // rebuild.
    QTimer::singleShot(0, [&] {
        duringWork = player.Catalogue().WorkUnderWay();
        DeleteSelectedSongs(player, "menu");
    });
    const QStringList asked = AnswerQuestions(QMessageBox::Yes, [&] { player.Form->ButtonRebuildClick(); });
    // If the rebuild finished without running events, the overlap never happened. The case is
    // skipped rather than passed.
    if (!duringWork) QSKIP("the rebuild ended before the queued deletion ran");
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
    QVERIFY(QFile::exists(player.Song("a1.mp3")));
    QCOMPARE(player.SortedListNames(), (QStringList{"a1.mp3", "a2.mp3", "a3.mp3"}));
}

// QTEST_MAIN supplies main(). The moc include is needed because a class with Q_OBJECT is declared
// in this .cpp file.
QTEST_MAIN(TestQuestions)
#include "test_questions.moc"
