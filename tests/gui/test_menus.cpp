// The context menus of the song list and the play list tree, and the usual
// keys: Ctrl+A, F2, F1.
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "GuiTestEnv.h"
#include "PlayerWindowEnv.h"
#include "app/PlaylistTreeView.h"
#include "app/SongListView.h"
#include "corvutil/CorvReg.h"

using velmora::test::CatchMessageBox;
using velmora::test::TPlayerWindow;

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row and reads that row's values with QFETCH.
class TestMenus : public QObject {
    Q_OBJECT

  private slots:
    void addToPlaylist_data();
    void addToPlaylist();
    void treeMenuItemsFollowTheNode_data();
    void treeMenuItemsFollowTheNode();
    void newPlaylistOpensItsName();
    void keys();
};

namespace {

// The texts of a menu's items as the user reads them.
QStringList Items(const QMenu* menu) {
    QStringList texts;
    // Separators become "-", so a comparison also checks where the menu splits its items.
    for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    return texts;
}

}  // namespace

void TestMenus::addToPlaylist_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("stored");  // the play list whose stored entries are checked
    QTest::addColumn<QStringList>("entries");
    // The menu shows the name with a doubled ampersand, because a single & in an action's text
    // marks a shortcut. The tree and the database keep the single "&". Rows match actions by their
    // displayed text, so item uses the doubled form.
    QTest::newRow("existing play list")
        << "Road && Trip" << QStringList({"Road & Trip", "  m1.mp3", "  m2.mp3", "  m3.mp3"}) << "Road & Trip"
        << QStringList({"m1.mp3", "m2.mp3", "m3.mp3"});
    // Choosing "New play list" makes a second play list that holds only the two selected songs.
    // The tree shows it before "Road & Trip".
    QTest::newRow("New play list") << "New play list"
                                   << QStringList({"New play list", "  m2.mp3", "  m3.mp3", "Road & Trip",
                                                   "  m1.mp3"})
                                   << "New play list" << QStringList({"m2.mp3", "m3.mp3"});
}

void TestMenus::addToPlaylist() {
    QFETCH(QString, item);
    QFETCH(QStringList, tree);
    QFETCH(QString, stored);
    QFETCH(QStringList, entries);
    TPlayerWindow player;
    std::string label = "Road & Trip";
    QVERIFY(player.WriteSongs({{"m1.mp3", "One"}, {"m2.mp3", "Two"}, {"m3.mp3", "Three"}}));
    player.Open();
    // The drop on no node makes a play list called "New play list" holding m1.mp3. Renaming it
    // next keeps it apart from the menu's own "New play list" item.
    player.Catalogue().DropSongsOnTree(nullptr, {"m1.mp3"});
    player.Catalogue().CommitPlaylistRename(player.Playlist("New play list"), label);
    player.Form->ListView1ColumnClick(1);  // by file name
    player.SelectFiles({"m2.mp3", "m3.mp3"});

    // Emitting aboutToShow directly makes the menu build its items and set its enabled state
    // without being popped up.
    emit player.Form->AddToPlaylist1->aboutToShow();
    QCOMPARE(Items(player.Form->AddToPlaylist1), QStringList({"Road && Trip", "-", "New play list"}));
    QVERIFY(player.Form->AddToPlaylist1->isEnabled());
    // Only the action whose text equals the row's item is triggered.
    for (QAction* action : player.Form->AddToPlaylist1->actions())
        if (action->text() == item) action->trigger();
    player.Form->RefreshPlaylists();
    QCOMPARE(player.TreeText(), tree);
    // Stored, not only shown.
    QCOMPARE(player.DbEntries(player.Playlist(stored)->Data()), entries);

    // Nothing selected: nothing to add.
    player.List().selectionModel()->clearSelection();
    // After the selection is cleared, the menu is rebuilt and disables itself.
    emit player.Form->AddToPlaylist1->aboutToShow();
    QVERIFY(!player.Form->AddToPlaylist1->isEnabled());
}

void TestMenus::treeMenuItemsFollowTheNode_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("rename");
    QTest::addColumn<bool>("remove");
    // A play list can be renamed and deleted, an entry only deleted, and with no node neither. The
    // check below requires "New play list" to stay enabled in every row.
    QTest::newRow("play list") << "list" << true << true;
    QTest::newRow("entry") << "entry" << false << true;
    QTest::newRow("nothing") << "" << false << false;
}

void TestMenus::treeMenuItemsFollowTheNode() {
    QFETCH(QString, node);
    QFETCH(bool, rename);
    QFETCH(bool, remove);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"t1.mp3", "One"}}));
    player.Open();
    player.Catalogue().DropSongsOnTree(nullptr, {"t1.mp3"});
    if (node == "list") player.SelectNode(player.Playlist("New play list"));
    if (node == "entry") player.SelectNode(player.Entry("New play list", "t1.mp3"));
    // An invalid index leaves the tree with no current node.
    if (node.isEmpty()) player.Tree().setCurrentIndex({});
    emit player.Form->PopupMenuTreeViewPlaylists->aboutToShow();
    QVERIFY(player.Form->NewPlaylist2->isEnabled());
    QCOMPARE(player.Form->Rename2->isEnabled(), rename);
    QCOMPARE(player.Form->Delete2->isEnabled(), remove);
    // Only rows that allow renaming go on to trigger it. QTRY polls until the in-place editor
    // appears as a child of the tree.
    if (!rename) return;
    player.Form->Rename2->trigger();
    QTRY_VERIFY(player.Tree().findChild<QLineEdit*>() != nullptr);
}

void TestMenus::newPlaylistOpensItsName() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"n1.mp3", "One"}}));
    player.Open();
    player.Form->NewPlaylist2->trigger();
    QCOMPARE(player.TreeText(), QStringList({"New play list"}));
    // Clicking New play list both shows and stores the list, as exactly one stored play list.
    QCOMPARE(player.DbPlaylists().size(), 1);
    // Its name is open for typing: the new name is stored.
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = player.Tree().findChild<QLineEdit*>()) != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Party");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(player.TreeText(), QStringList({"Party"}));
    // Stored play lists read as "id|name", so the text after the first bar is the name.
    QCOMPARE(player.DbPlaylists()[0].section('|', 1), QString("Party"));
}

void TestMenus::keys() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"k1.mp3", "One"}, {"k2.mp3", "Two"}}));
    player.Open();
    player.Catalogue().DropSongsOnTree(nullptr, {"k1.mp3"});

    // Ctrl+A selects every song.
    player.List().setFocus();
    QTest::keyClick(&player.List(), Qt::Key_A, Qt::ControlModifier);
    // Two songs were written, so select-all gives two rows.
    QCOMPARE(player.List().SelectedRows().size(), size_t(2));

    // F2 opens the selected play list's name.
    player.SelectNode(player.Playlist("New play list"));
    player.Tree().setFocus();
    QTest::keyClick(&player.Tree(), Qt::Key_F2);
    QTRY_VERIFY(player.Tree().findChild<QLineEdit*>() != nullptr);
    // Escape closes the editor and leaves the name unchanged.
    QTest::keyClick(player.Tree().findChild<QLineEdit*>(), Qt::Key_Escape);

    // F1 opens the help: here the viewer cannot start, and the message says what to do.
    velmora::WriteRegString("Settings", "HelpViewer", player.Env.StdPath("no-such-viewer"));
    // CatchMessageBox runs the key press and reports whether a message box appeared and its text.
    const auto seen = CatchMessageBox([&] { QTest::keyClick(player.Form.get(), Qt::Key_F1); });
    QVERIFY(seen.Shown);
    // Either message is accepted, and the box's text is printed if neither matches.
    QVERIFY2(seen.Text.contains("HelpViewer") || seen.Text.startsWith("Help file not found"),
             qPrintable(seen.Text));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
