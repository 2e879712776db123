// The play list tree of the window over a real player folder and database:
// renaming a play list in place (committed, cancelled, refused for songs),
// deleting play lists and entries from the menu, the keys and the trash, the
// expanded state across rebuilds, and the drags inside the window, driven
// through the handlers with real rows and nodes and through Qt drag events.
#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

#include "PlayerWindowEnv.h"
#include "app/Controls.h"
#include "app/DragPayload.h"

using velmora::TDragSource;
using velmora::TDropTarget;
using velmora::TForm1;
using velmora::TPlaylistNode;
using velmora::test::TPlayerWindow;

namespace {

// Five songs and two play list files: "one" holds s1, s2, s3 and "two" s4, s5.
void OpenPlayer(TPlayerWindow& player) {
    QVERIFY(player.WriteSongs(
        {{"s1.mp3", "One"}, {"s2.mp3", "Two"}, {"s3.mp3", "Three"}, {"s4.mp3", "Four"}, {"s5.mp3", "Five"}}));
    for (const auto& [name, text] :
         {std::pair{"one.m3u", "s1.mp3\r\ns2.mp3\r\ns3.mp3\r\n"}, std::pair{"two.m3u", "s4.mp3\ns5.mp3\n"}}) {
        QFile file(player.Song(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    player.Open();
    player.Form->RefreshPlaylists();
    // Play lists stand in the order the database gives them (the import's order).
    QVERIFY(player.Playlist("one") && player.Playlist("two"));
}

// Tree lines (play lists, then their entries indented) with the play lists in
// name order, for comparing with a table written in tree order.
QStringList ByPlaylistName(const QStringList& treeLines) {
    QList<QStringList> playlists;
    for (const QString& line : treeLines) {
        if (line.startsWith("  "))
            playlists.last() << line;
        else
            playlists << QStringList{line};
    }
    std::stable_sort(playlists.begin(), playlists.end(),
                     [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    QStringList lines;
    for (const QStringList& playlist : playlists) lines << playlist;
    return lines;
}

// The tree with its play lists in name order.
QStringList TreeByName(const TPlayerWindow& player) {
    return ByPlaylistName(player.TreeText());
}

// Every play list of the tree is stored as the tree shows it, and nothing else
// is. Entries written by the program are numbered 1..n (a purge of deleted songs
// leaves gaps, which keep the order).
void ExpectTreeStored(const TPlayerWindow& player, bool numberedFromOne = true) {
    const velmora::TPlaylistTree& tree = player.Catalogue().Playlists;
    QStringList shown;
    for (size_t i = 0; i < tree.TopLevelCount(); ++i) {
        const TPlaylistNode* playlist = tree.TopLevel(i);
        QVERIFY2(playlist->Data() > 0, "a play list of the tree is not stored");
        shown << QString("%1|%2").arg(playlist->Data()).arg(QString::fromStdString(playlist->Label()));
        QStringList entries;
        for (size_t k = 0; k < playlist->ChildCount(); ++k)
            entries << QString::fromStdString(playlist->Child(k)->Label());
        QCOMPARE(player.DbEntries(playlist->Data()), entries);
        if (!numberedFromOne) continue;
        QCOMPARE(
            player.Query(QString("select group_concat(iOrderNr) from playsongTable where iPlaylistId = %1 "
                                 "order by iOrderNr;")
                             .arg(playlist->Data())),
            QStringList{entries.isEmpty() ? QString() : [&] {
                QStringList numbers;
                for (int n = 1; n <= entries.size(); ++n) numbers << QString::number(n);
                return numbers.join(',');
            }()});
    }
    shown.sort();
    QStringList stored = player.DbPlaylists();
    stored.sort();
    QCOMPARE(stored, shown);
}

// The label editor open on a node, or nullptr.
QLineEdit* OpenEditor(TPlayerWindow& player, const TPlaylistNode* node) {
    const QModelIndex index = player.IndexOf(node);
    player.SelectNode(node);
    player.Tree().edit(index);
    return qobject_cast<QLineEdit*>(player.Tree().indexWidget(index));
}

}  // namespace

class TestPlaylists : public QObject {
    Q_OBJECT

  private slots:
    void treeShowsStoredPlaylists();
    void renameCommitted_data();
    void renameCommitted();
    void renameCancelledClearsEditFlag();
    void keysDoNotDeleteWhileRenaming();
    void rebuildUnderEditorClearsEditFlag();
    void songLabelsCannotBeEdited();
    void deleteNodes_data();
    void deleteNodes();
    void expandedStateKeptAcrossRebuild();
    void dragOverRules();
    void drops_data();
    void drops();
    void qtDragEventsReachHandlers();
    void foreignPayloadRefused();
};

void TestPlaylists::treeShowsStoredPlaylists() {
    TPlayerWindow player;
    OpenPlayer(player);
    QCOMPARE(TreeByName(player),
             QStringList({"one", "  s1.mp3", "  s2.mp3", "  s3.mp3", "two", "  s4.mp3", "  s5.mp3"}));
    ExpectTreeStored(player);
    // The view shows the same nodes.
    const QAbstractItemModel* model = player.Tree().model();
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex one = player.IndexOf(player.Playlist("one"));
    QCOMPARE(one.data().toString(), QString("one"));
    QCOMPARE(model->rowCount(one), 3);
    QCOMPARE(model->index(2, 0, one).data().toString(), QString("s3.mp3"));
}

void TestPlaylists::renameCommitted_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("a name") << "Road Trip"
                            << "Road Trip";
    QTest::newRow("blanks around") << "  Evening  "
                                   << "Evening";
    QTest::newRow("blanks only") << "   "
                                 << "No Name";
    QTest::newRow("nothing") << ""
                             << "No Name";
    QTest::newRow("apostrophe") << "Sam's Mix"
                                << "Sam's Mix";
    QTest::newRow("bar") << "Pipe | Dream"
                         << "Pipe | Dream";
}

void TestPlaylists::renameCommitted() {
    QFETCH(QString, typed);
    QFETCH(QString, label);
    TPlayerWindow player;
    OpenPlayer(player);
    TPlaylistNode* one = player.Playlist("one");
    const int id = one->Data();

    QLineEdit* editor = OpenEditor(player, one);
    QVERIFY(editor);
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, true);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // Enter commits once the key press is over.
    QTRY_VERIFY(!player.Tree().IsEditing());

    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, false);
    QVERIFY(!player.Tree().IsEditing());
    QCOMPARE(player.Playlist(label), one);  // the same node, relabelled; no rebuild
    QCOMPARE(player.IndexOf(one).data().toString(), label);
    QCOMPARE(player.Query(QString("select cPlaylistName from playlistTable where iPlaylistId = %1;").arg(id)),
             QStringList{label});
    // A rebuild reads the same name back.
    player.Form->RefreshPlaylists();
    QVERIFY(player.Playlist(label));
    QCOMPARE(player.Playlist(label)->Data(), id);
}

void TestPlaylists::renameCancelledClearsEditFlag() {
    TPlayerWindow player;
    OpenPlayer(player);
    TPlaylistNode* one = player.Playlist("one");
    QLineEdit* editor = OpenEditor(player, one);
    QVERIFY(editor);
    editor->setText("Never stored");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, false);
    QCOMPARE(one->Label(), std::string("one"));
    QCOMPARE(player.Query(
                 QString("select cPlaylistName from playlistTable where iPlaylistId = %1;").arg(one->Data())),
             QStringList{"one"});
    // With the flag cleared, Delete works in the tree again.
    player.SelectNode(one);
    QTest::keyRelease(&player.Tree(), Qt::Key_Delete);
    QVERIFY(!player.Playlist("one"));
    ExpectTreeStored(player);
}

void TestPlaylists::keysDoNotDeleteWhileRenaming() {
    TPlayerWindow player;
    OpenPlayer(player);
    TPlaylistNode* one = player.Playlist("one");
    QLineEdit* editor = OpenEditor(player, one);
    QVERIFY(editor);
    editor->selectAll();
    // Backspace and Delete edit the text; their release reaches the tree, which
    // deletes nothing while a rename is under way.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Delete);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&player.Tree(), &release);
    QCOMPARE(player.Playlist("one"), one);
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, true);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!player.Tree().IsEditing());
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, false);
    QCOMPARE(one->Label(), std::string("ab"));
    ExpectTreeStored(player);
}

void TestPlaylists::rebuildUnderEditorClearsEditFlag() {
    TPlayerWindow player;
    OpenPlayer(player);
    QVERIFY(OpenEditor(player, player.Playlist("two")));
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, true);
    player.Form->RefreshPlaylists();  // e.g. the directory monitor's refresh
    QVERIFY(!player.Tree().IsEditing());
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, false);
}

void TestPlaylists::songLabelsCannotBeEdited() {
    TPlayerWindow player;
    OpenPlayer(player);
    const TPlaylistNode* entry = player.Entry("one", "s2.mp3");
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    QVERIFY(!OpenEditor(player, entry));
    QVERIFY(!player.Tree().IsEditing());
    QCOMPARE(player.Catalogue().Playlists.RenameInProgress, false);
    QCOMPARE(player.Form->TreeViewPlaylistsEditing(const_cast<TPlaylistNode*>(entry)), false);
}

void TestPlaylists::deleteNodes_data() {
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("entry");  // empty: the play list itself
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("tree");

    const QStringList two{"two", "  s4.mp3", "  s5.mp3"};
    QTest::newRow("play list, menu") << "one"
                                     << ""
                                     << "menu" << two;
    QTest::newRow("play list, Delete") << "one"
                                       << ""
                                       << "Delete" << two;
    QTest::newRow("play list, Backspace") << "one"
                                          << ""
                                          << "Backspace" << two;
    QTest::newRow("play list, trash") << "one"
                                      << ""
                                      << "trash" << two;
    QTest::newRow("entry, menu") << "one"
                                 << "s2.mp3"
                                 << "menu" << (QStringList{"one", "  s1.mp3", "  s3.mp3"} + two);
    QTest::newRow("entry, Backspace") << "one"
                                      << "s1.mp3"
                                      << "Backspace" << (QStringList{"one", "  s2.mp3", "  s3.mp3"} + two);
    QTest::newRow("entry, trash") << "one"
                                  << "s3.mp3"
                                  << "trash" << (QStringList{"one", "  s1.mp3", "  s2.mp3"} + two);
    QTest::newRow("other key") << "one"
                               << ""
                               << "Insert" << (QStringList{"one", "  s1.mp3", "  s2.mp3", "  s3.mp3"} + two);
}

void TestPlaylists::deleteNodes() {
    QFETCH(QString, playlist);
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(QStringList, tree);
    TPlayerWindow player;
    OpenPlayer(player);
    const int id = player.Playlist(playlist)->Data();
    player.SelectNode(entry.isEmpty() ? player.Playlist(playlist) : player.Entry(playlist, entry));
    if (how == "menu")
        player.Form->Delete2->trigger();
    else if (how == "trash")
        player.Form->TreeViewPlaylistsEndDrag(TDropTarget::Trash, {});
    else
        QTest::keyRelease(&player.Tree(), how == "Delete"      ? Qt::Key_Delete
                                          : how == "Backspace" ? Qt::Key_Backspace
                                                               : Qt::Key_Insert);
    QCOMPARE(TreeByName(player), tree);
    ExpectTreeStored(player);
    if (entry.isEmpty() && how != "Insert")
        QCOMPARE(player.Query(QString("select count(*) from playsongTable where iPlaylistId = %1;").arg(id)),
                 QStringList{"0"});
    // Songs are never deleted from the player here.
    QCOMPARE(player.DbFileNames().size(), 5);
}

void TestPlaylists::expandedStateKeptAcrossRebuild() {
    TPlayerWindow player;
    OpenPlayer(player);
    player.Tree().expand(player.IndexOf(player.Playlist("two")));
    QVERIFY(player.Playlist("two")->Expanded());
    // The tree does not paint while it is rebuilt (events run in between).
    QTest::qWait(60);  // events run at most every 50 ms during work: the first chance comes at once
    bool lockedDuringRebuild = false;
    QTimer::singleShot(0, &player.Tree(), [&] { lockedDuringRebuild = !player.Tree().updatesEnabled(); });

    player.Form->RefreshPlaylists();
    QVERIFY(lockedDuringRebuild);
    TPlaylistNode* two = player.Playlist("two");
    QVERIFY(two->Expanded());
    QVERIFY(player.Tree().isExpanded(player.IndexOf(two)));
    QVERIFY(!player.Tree().isExpanded(player.IndexOf(player.Playlist("one"))));
    QVERIFY(player.Tree().updatesEnabled());
    player.Tree().collapse(player.IndexOf(two));
    player.Form->RefreshPlaylists();
    QVERIFY(!player.Tree().isExpanded(player.IndexOf(player.Playlist("two"))));
}

void TestPlaylists::dragOverRules() {
    TPlayerWindow player;
    OpenPlayer(player);
    TForm1& form = *player.Form;
    const QPoint onOne = player.PointOf(player.Playlist("one"));
    const QPoint onEntry = player.PointOf(player.Entry("one", "s2.mp3"));
    const QPoint empty = player.EmptySpace();
    // Songs from the list: anywhere, empty space included.
    for (const QPoint& point : {onOne, onEntry, empty})
        QVERIFY(form.TreeViewPlaylistsDragOver(TDragSource::SongList, point));
    // A play list node: nowhere in the tree.
    player.SelectNode(player.Playlist("one"));
    for (const QPoint& point : {onOne, onEntry, empty})
        QVERIFY(!form.TreeViewPlaylistsDragOver(TDragSource::PlaylistTree, point));
    // An entry: onto a node, not onto empty space.
    player.SelectNode(player.Entry("one", "s1.mp3"));
    QVERIFY(form.TreeViewPlaylistsDragOver(TDragSource::PlaylistTree, onOne));
    QVERIFY(form.TreeViewPlaylistsDragOver(TDragSource::PlaylistTree, onEntry));
    QVERIFY(!form.TreeViewPlaylistsDragOver(TDragSource::PlaylistTree, empty));
    // The trash takes everything.
    QVERIFY(form.ImageTrashDragOver());
}

void TestPlaylists::drops_data() {
    QTest::addColumn<QString>("source");     // "songs" or "entry playlist/file" or "playlist name"
    QTest::addColumn<QStringList>("songs");  // selected rows (songs)
    QTest::addColumn<QString>("dragged");    // "playlist/entry" or "playlist" (tree)
    QTest::addColumn<QString>("target");     // "empty", "trash", "playlist" or "playlist/entry"
    QTest::addColumn<QStringList>("tree");

    const QStringList one{"one", "  s1.mp3", "  s2.mp3", "  s3.mp3"};
    const QStringList two{"two", "  s4.mp3", "  s5.mp3"};
    // The list is sorted by file name, descending: display order s5, s4, ... s1.
    QTest::newRow("songs onto empty space: a new play list, display order")
        << "songs" << QStringList{"s2.mp3", "s5.mp3"} << ""
        << "empty" << (QStringList{"New play list", "  s5.mp3", "  s2.mp3"} + one + two);
    QTest::newRow("songs onto an entry: above it")
        << "songs" << QStringList{"s1.mp3", "s4.mp3"} << ""
        << "one/s2.mp3"
        << (QStringList{"one", "  s1.mp3", "  s4.mp3", "  s1.mp3", "  s2.mp3", "  s3.mp3"} + two);
    QTest::newRow("songs onto a play list: at its end, again if there already")
        << "songs" << QStringList{"s3.mp3", "s4.mp3"} << ""
        << "two" << (one + QStringList{"two", "  s4.mp3", "  s5.mp3", "  s4.mp3", "  s3.mp3"});
    QTest::newRow("entry onto its own play list: to the end")
        << "entry" << QStringList{} << "one/s1.mp3"
        << "one" << (QStringList{"one", "  s2.mp3", "  s3.mp3", "  s1.mp3"} + two);
    QTest::newRow("entry onto another entry of its list: above it")
        << "entry" << QStringList{} << "one/s3.mp3"
        << "one/s1.mp3" << (QStringList{"one", "  s3.mp3", "  s1.mp3", "  s2.mp3"} + two);
    QTest::newRow("entry onto itself: nothing") << "entry" << QStringList{} << "one/s2.mp3"
                                                << "one/s2.mp3" << (one + two);
    QTest::newRow("entry onto another play list")
        << "entry" << QStringList{} << "one/s2.mp3"
        << "two" << (QStringList{"one", "  s1.mp3", "  s3.mp3", "two", "  s4.mp3", "  s5.mp3", "  s2.mp3"});
    QTest::newRow("entry onto an entry of another play list")
        << "entry" << QStringList{} << "two/s5.mp3"
        << "one/s2.mp3"
        << (QStringList{"one", "  s1.mp3", "  s5.mp3", "  s2.mp3", "  s3.mp3", "two", "  s4.mp3"});
    QTest::newRow("play list onto the trash") << "entry" << QStringList{} << "two"
                                              << "trash" << one;
    QTest::newRow("entry onto the trash") << "entry" << QStringList{} << "one/s1.mp3"
                                          << "trash" << (QStringList{"one", "  s2.mp3", "  s3.mp3"} + two);
    QTest::newRow("songs onto the trash: deleted from the player")
        << "songs" << QStringList{"s2.mp3", "s4.mp3"} << ""
        << "trash" << QStringList{"one", "  s1.mp3", "  s3.mp3", "two", "  s5.mp3"};
}

void TestPlaylists::drops() {
    QFETCH(QString, source);
    QFETCH(QStringList, songs);
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QStringList, tree);
    TPlayerWindow player;
    OpenPlayer(player);
    TForm1& form = *player.Form;
    form.ListView1ColumnClick(1);
    form.ListView1ColumnClick(1);
    QCOMPARE(player.ListNames(), QStringList({"s5.mp3", "s4.mp3", "s3.mp3", "s2.mp3", "s1.mp3"}));

    auto nodeOf = [&player](const QString& path) -> TPlaylistNode* {
        const QStringList parts = path.split('/');
        return parts.size() == 1 ? player.Playlist(parts[0]) : player.Entry(parts[0], parts[1]);
    };
    if (source == "songs")
        player.SelectFiles(songs);
    else
        player.SelectNode(nodeOf(dragged));
    const TDragSource from = source == "songs" ? TDragSource::SongList : TDragSource::PlaylistTree;

    // Nodes the drop leaves alone keep their identity: the tree is not rebuilt.
    std::vector<const TPlaylistNode*> before;
    player.Catalogue().Playlists.ForEach([&before](TPlaylistNode* node) { before.push_back(node); });

    if (target == "trash") {
        QVERIFY(form.ImageTrashDragOver());
        if (from == TDragSource::SongList)
            form.ListView1EndDrag(TDropTarget::Trash, {});
        else
            form.TreeViewPlaylistsEndDrag(TDropTarget::Trash, {});
    } else {
        const QPoint point = target == "empty" ? player.EmptySpace() : player.PointOf(nodeOf(target));
        QVERIFY(form.TreeViewPlaylistsDragOver(from, point));
        if (from == TDragSource::SongList)
            form.ListView1EndDrag(TDropTarget::PlaylistTree, point);
        else
            form.TreeViewPlaylistsEndDrag(TDropTarget::PlaylistTree, point);
        bool kept = false;
        player.Catalogue().Playlists.ForEach([&](TPlaylistNode* node) {
            if (std::find(before.begin(), before.end(), node) != before.end()) kept = true;
        });
        QVERIFY2(kept, "the tree was rebuilt");
    }
    // The expectation is written in tree order; compare by play list name.
    QCOMPARE(TreeByName(player), ByPlaylistName(tree));
    if (target == "empty")
        QCOMPARE(player.TreeText().mid(player.TreeText().size() - 3, 1), QStringList{"New play list"});
    ExpectTreeStored(player, !(source == "songs" && target == "trash"));
    if (source == "songs" && target == "trash") {
        for (const QString& song : songs) QVERIFY(!QFile::exists(player.Song(song)));
        QCOMPARE(player.DbFileNames(), QStringList({"s1.mp3", "s3.mp3", "s5.mp3"}));
    } else {
        QCOMPARE(player.DbFileNames().size(), 5);
    }
    QCOMPARE(form.WorkCount, 0);
    QCOMPARE(form.BusyCount, 0);
    QVERIFY(form.StatusStack.empty());
}

void TestPlaylists::qtDragEventsReachHandlers() {
    TPlayerWindow player;
    OpenPlayer(player);
    player.Form->ListView1ColumnClick(1);  // display order s1 .. s5
    QWidget* viewport = player.Tree().viewport();

    // Songs dragged from the list onto empty space, twice: two new play lists.
    for (int round = 1; round <= 2; ++round) {
        player.SelectFiles({"s1.mp3", "s3.mp3"});
        std::unique_ptr<QMimeData> data(
            velmora::MakeSongRowsMimeData(player.Form.get(), {"s1.mp3", "s3.mp3"}));
        const QPoint empty = player.EmptySpace();
        QDragEnterEvent enter(empty, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(empty, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(empty), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // The drop's work runs once the drop event is over.
        QTRY_COMPARE(player.TreeText().count("New play list"), round);
    }
    QCOMPARE(player.TreeText().mid(player.TreeText().size() - 3),
             QStringList({"New play list", "  s1.mp3", "  s3.mp3"}));
    ExpectTreeStored(player);

    // A play list node over the tree is refused, and its drop does nothing.
    player.SelectNode(player.Playlist("two"));
    std::unique_ptr<QMimeData> node(velmora::MakePlaylistNodeMimeData(player.Form.get(), "two", true));
    const QPoint onOne = player.PointOf(player.Playlist("one"));
    QDragMoveEvent refused(onOne, Qt::MoveAction, node.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    QVERIFY(!refused.isAccepted());
    QDropEvent refusedDrop(QPointF(onOne), Qt::MoveAction, node.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refusedDrop);
    QVERIFY(!refusedDrop.isAccepted());

    // The same node dropped on the trash deletes the play list.
    QDragEnterEvent overTrash(QPoint(5, 5), Qt::MoveAction, node.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(player.Form->ImageTrash, &overTrash);
    QVERIFY(overTrash.isAccepted());
    QDropEvent onTrash(QPointF(5, 5), Qt::MoveAction, node.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(player.Form->ImageTrash, &onTrash);
    QVERIFY(onTrash.isAccepted());
    QTRY_VERIFY(!player.Playlist("two"));
    ExpectTreeStored(player);
}

void TestPlaylists::foreignPayloadRefused() {
    TPlayerWindow player;
    OpenPlayer(player);
    player.SelectFiles({"s1.mp3"});
    int other = 0;  // another window's payload
    std::unique_ptr<QMimeData> data(velmora::MakeSongRowsMimeData(&other, {"s1.mp3"}));
    const QPoint empty = player.EmptySpace();
    QDragEnterEvent enter(empty, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(player.Tree().viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(empty), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(player.Tree().viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QDragEnterEvent overTrash(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(player.Form->ImageTrash, &overTrash);
    // Refused: taken by the trash with no action, so no widget beneath gets it.
    QVERIFY(!overTrash.isAccepted() || overTrash.dropAction() == Qt::IgnoreAction);
    // A damaged payload of our type is refused too.
    QMimeData damaged;
    damaged.setData(velmora::kSongRowsMimeType, "not a payload");
    QVERIFY(!velmora::ReadDragPayload(&damaged, player.Form.get()));
    QTest::qWait(50);
    QCOMPARE(player.TreeText().count("New play list"), 0);
    QVERIFY(QFile::exists(player.Song("s1.mp3")));
}

QTEST_MAIN(TestPlaylists)
#include "test_playlists.moc"
