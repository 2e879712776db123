// Files and folders dropped on the window from outside, as URLs of local files:
// one song, a folder with songs and a play list file, a file that already lies
// in the player's folder, a drop while no player is known, drops on the tree and
// the trash, which names count as songs, and a FLAC converted to MP3 on its way.
#include <QDateTime>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "PlayerWindowEnv.h"
#include "app/Controls.h"

using velmora::TForm1;
using velmora::test::TPlayerWindow;

namespace {

// Drops urls on a widget as a file manager would, and waits for the import the
// drop starts once it is over.
bool DropUrls(QWidget* target, const QList<QUrl>& urls, const QPoint& at = QPoint(5, 5)) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (!drop.isAccepted()) return false;
    QCoreApplication::processEvents();  // the queued import
    return true;
}

QList<QUrl> Urls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    return urls;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file name in a folder, sorted.
QStringList FilesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Records each text status panel 0 paints: the status stack repaints at once.
// Records every text the work pushes on the status stack (the bar itself shows
// only some of them during work: it repaints a few times a second).
class TStatusRecorder {
  public:
    explicit TStatusRecorder(TForm1& form) : form_(form) {
        form.StatusPushedHook = [this](const std::string& text) { Seen << QString::fromStdString(text); };
    }
    ~TStatusRecorder() { form_.StatusPushedHook = nullptr; }
    TStatusRecorder(const TStatusRecorder&) = delete;
    TStatusRecorder& operator=(const TStatusRecorder&) = delete;
    QStringList Seen;

  private:
    TForm1& form_;
};

}  // namespace

class TestDrops : public QObject {
    Q_OBJECT

  private slots:
    void oneSong();
    void folderWithSongsAndPlaylistFile();
    void fileAlreadyInPlayerFolder();
    void dropWithoutPlayer();
    void dropsFromOutside_data();
    void dropsFromOutside();
    void whichNamesAreSongs();
    void flacIsConvertedOnce();
};

void TestDrops::oneSong() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"old.mp3", "Old"}}));
    player.Open();
    QDir().mkpath(player.Env.Path("desk"));
    const QString source = player.Env.Path("desk/one song.mp3");
    QVERIFY(player.CopyFixture("cbr128_id3v1.mp3", source));
    TStatusRecorder status(*player.Form);

    QVERIFY(DropUrls(player.Form.get(), Urls({source})));
    QTRY_VERIFY(player.RowOf("one song.mp3") >= 0);

    QCOMPARE(Bytes(player.Song("one song.mp3")), Bytes(source));
    QCOMPARE(player.DbFileNames(), QStringList({"old.mp3", "one song.mp3"}));
    QCOMPARE(player.ListNames(), QStringList({"old.mp3", "one song.mp3"}));
    // The copy went to a temporary name first; nothing of it is left over.
    QCOMPARE(FilesIn(player.AudioDir), QStringList({"MyDb", "old.mp3", "one song.mp3"}));
    const int copying = status.Seen.indexOf("Copying file " + source);
    const int adding = status.Seen.indexOf("Adding file:one song.mp3");
    QVERIFY2(copying >= 0 && adding > copying, qPrintable(status.Seen.join(" / ")));
    QCOMPARE(player.Form->WorkCount, 0);
    QCOMPARE(player.Form->BusyCount, 0);
    QVERIFY(player.Form->StatusStack.empty());
}

void TestDrops::folderWithSongsAndPlaylistFile() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"here.mp3", "Here"}}));
    player.Open();
    const QString folder = player.Env.Path("desk/Summer Mix");
    QDir().mkpath(folder + "/Inner");
    QVERIFY(player.WriteSong(folder + "/b.mp3", {"", "Bee"}));
    QVERIFY(player.WriteSong(folder + "/a.MP3", {"", "Ay"}));
    QVERIFY(player.CopyFixture("wma_content_and_extended_description.wma", folder + "/w.wma"));
    QVERIFY(player.WriteSong(folder + "/Inner/deep.mp3", {"", "Deep"}));
    QFile m3u(folder + "/favourites.m3u");
    QVERIFY(m3u.open(QIODevice::WriteOnly));
    m3u.write("#EXTM3U\nC:\\Music\\w.wma\nb.mp3\nhere.mp3\nnot-there.mp3\n");
    m3u.close();

    // A folder URL as file managers give it, with a trailing slash.
    QVERIFY(DropUrls(player.Form.get(), {QUrl::fromLocalFile(folder + "/")}));
    QTRY_VERIFY(player.Playlist("Summer Mix"));

    // The folder inside is copied too.
    QCOMPARE(FilesIn(player.AudioDir),
             QStringList({"MyDb", "a.MP3", "b.mp3", "deep.mp3", "here.mp3", "w.wma"}));
    QCOMPARE(player.SortedListNames(), QStringList({"a.MP3", "b.mp3", "deep.mp3", "here.mp3", "w.wma"}));
    QCOMPARE(player.DbFileNames(), QStringList({"a.MP3", "b.mp3", "deep.mp3", "here.mp3", "w.wma"}));
    // The play list file, imported where it lies, then the folders' own play lists:
    // their songs in album order (the MP3 files are track 1, the WMA file track 3),
    // the folder inside last.
    const QStringList tree = player.TreeText();
    QCOMPARE(tree.mid(tree.indexOf("favourites"), 4),
             QStringList({"favourites", "  w.wma", "  b.mp3", "  here.mp3"}));
    QCOMPARE(tree.indexOf("Summer Mix"), tree.size() - 6);
    QCOMPARE(tree.mid(tree.size() - 2), QStringList({"Inner", "  deep.mp3"}));
    const velmora::TPlaylistNode* mix = player.Playlist("Summer Mix");
    QCOMPARE(mix->ChildCount(), size_t(3));
    QCOMPARE(mix->Child(2)->Label(), std::string("w.wma"));
    QStringList mp3s{QString::fromStdString(mix->Child(0)->Label()),
                     QString::fromStdString(mix->Child(1)->Label())};
    mp3s.sort();
    QCOMPARE(mp3s, QStringList({"a.MP3", "b.mp3"}));
    QCOMPARE(player.DbEntries(mix->Data()),
             QStringList({QString::fromStdString(mix->Child(0)->Label()),
                          QString::fromStdString(mix->Child(1)->Label()), "w.wma"}));
    QCOMPARE(player.DbEntries(player.Playlist("favourites")->Data()),
             QStringList({"w.wma", "b.mp3", "here.mp3"}));
    // The play list file itself stays where it was.
    QVERIFY(QFile::exists(folder + "/favourites.m3u"));
    QVERIFY(player.RowOf("deep.mp3") >= 0);

    // The same folder again: a second play list of that name.
    QVERIFY(DropUrls(player.Form.get(), {QUrl::fromLocalFile(folder)}));
    QTRY_COMPARE(player.TreeText().count("Summer Mix"), 2);
    QCOMPARE(player.DbFileNames().size(), 5);
}

void TestDrops::fileAlreadyInPlayerFolder() {
    TPlayerWindow player;
    QVERIFY(player.CopyFixture("lame_vbr_xing.mp3", player.Song("self.mp3")));
    player.Open();
    const QByteArray before = Bytes(player.Song("self.mp3"));
    QVERIFY(before.size() > 1000);
    // Not catalogued yet: the drop catalogues it without copying it onto itself.
    player.Form->Catalogue->SongList.Clear();
    TStatusRecorder status(*player.Form);

    QVERIFY(DropUrls(player.Form.get(), Urls({player.Song("self.mp3")})));
    QTRY_VERIFY(player.RowOf("self.mp3") >= 0);
    QCOMPARE(Bytes(player.Song("self.mp3")), before);
    QCOMPARE(FilesIn(player.AudioDir), QStringList({"MyDb", "self.mp3"}));
    QVERIFY2(!status.Seen.join("\n").contains("Copying file"), qPrintable(status.Seen.join(" / ")));
    QCOMPARE(player.DbFileNames(), QStringList{"self.mp3"});

    // The same file through another path to it (a link to the folder) is the same file.
    QVERIFY(QFile::link(player.AudioDir, player.Env.Path("alias")));
    QVERIFY(DropUrls(player.Form.get(), Urls({player.Env.Path("alias/self.mp3")})));
    QTRY_VERIFY(player.Form->WorkCount == 0);
    QCOMPARE(Bytes(player.Song("self.mp3")), before);
    QCOMPARE(player.ListNames(), QStringList{"self.mp3"});
}

void TestDrops::dropWithoutPlayer() {
    velmora::test::TGuiTestEnv env;
    env.SetDriveRoots({env.Path("D"), env.Path("E")});
    QDir().mkpath(env.Path("D"));
    QDir().mkpath(env.Path("desk"));
    const QString source = env.Path("desk/song.mp3");
    QVERIFY(TPlayerWindow::WriteSong(source, {"", "Song"}));
    auto form = velmora::test::MakeForm();
    QVERIFY(velmora::test::ShowActive(*form));

    QVERIFY(DropUrls(form.get(), Urls({source, env.Path("desk")})));
    QTRY_COMPARE(form->StatusBar1->PanelText(0), QString("No audio directory found.  Nothing was copied."));
    QVERIFY(QFile::exists(source));
    QCOMPARE(FilesIn(env.Path("D")), QStringList());
    QCOMPARE(FilesIn(env.Path("desk")), QStringList({"song.mp3"}));
    QCOMPARE(form->Catalogue->SongList.RowCount(), size_t(0));
    QCOMPARE(form->Catalogue->Playlists.TopLevelCount(), size_t(0));
    QCOMPARE(form->WorkCount, 0);
    QCOMPARE(form->BusyCount, 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestDrops::dropsFromOutside_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QStringList>("roadTrip");  // the play list's entries afterwards
    const QStringList before{"a.mp3"};
    const QStringList added{"a.mp3", "new one.mp3", "new two.mp3"};
    // The trash is no way to copy: the drag is refused there, and nothing happens.
    QTest::newRow("the trash") << "trash" << false << before;
    QTest::newRow("a play list") << "play list" << true << added;
    QTest::newRow("an entry of a play list") << "entry" << true << added;
    QTest::newRow("the tree's empty space") << "empty space" << true << before;
}

void TestDrops::dropsFromOutside() {
    QFETCH(QString, target);
    QFETCH(bool, copied);
    QFETCH(QStringList, roadTrip);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "A"}}));
    {
        QFile list(player.Song("Road Trip.m3u"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("a.mp3\r\n");
    }
    player.Open();
    QCOMPARE(player.TreeText(), QStringList({"Road Trip", "  a.mp3"}));
    QDir().mkpath(player.Env.Path("desk"));
    const QStringList dropped{player.Env.Path("desk/new one.mp3"), player.Env.Path("desk/new two.mp3")};
    for (const QString& path : dropped) QVERIFY(TPlayerWindow::WriteSong(path, {"", "New"}));

    QWidget* widget = player.Tree().viewport();
    QPoint at;
    if (target == "trash") {
        widget = player.Form->ImageTrash;
        at = QPoint(5, 5);
    } else if (target == "play list") {
        at = player.PointOf(player.Playlist("Road Trip"));
    } else if (target == "entry") {
        at = player.PointOf(player.Entry("Road Trip", "a.mp3"));
    } else {
        at = player.EmptySpace();
    }
    QMimeData data;
    data.setUrls(Urls(dropped));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    // The cursor shows whether the drop is taken; the play list it goes to is framed.
    QCOMPARE(move.isAccepted() && move.dropAction() != Qt::IgnoreAction, copied);
    const bool framed = target == "play list" || target == "entry";
    QCOMPARE(player.Tree().FileDropPlaylist(), framed ? player.Playlist("Road Trip") : nullptr);

    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QCOMPARE(player.Tree().FileDropPlaylist(), nullptr);
    QCoreApplication::processEvents();  // the queued import
    if (copied) {
        QTRY_VERIFY(player.RowOf("new two.mp3") >= 0);
        QVERIFY(player.RowOf("new one.mp3") >= 0);
    } else {
        QTest::qWait(50);
        QCOMPARE(player.ListNames(), QStringList({"a.mp3"}));
    }
    QCOMPARE(QFile::exists(player.Song("new one.mp3")), copied);
    for (const QString& path : dropped) QVERIFY(QFile::exists(path));  // never moved or deleted
    QStringList shown;
    for (const QString& line : player.TreeText()) shown << line.trimmed();
    QCOMPARE(shown, QStringList{"Road Trip"} + roadTrip);
    const QStringList ids =
        player.Query("select iPlaylistId from playlistTable where cPlaylistName = 'Road Trip';");
    QCOMPARE(ids.size(), 1);
    QCOMPARE(player.DbEntries(ids[0].toInt()), roadTrip);
}

void TestDrops::whichNamesAreSongs() {
    TPlayerWindow player;
    player.Open();
    const QString desk = player.Env.Path("desk");
    QDir().mkpath(desk);
    const QStringList names{"Loud.Mp3", "notes.mp3.txt", "readme.txt", "Upper.WMA", "noext"};
    for (const QString& name : names) {
        if (name.endsWith(".WMA"))
            QVERIFY(player.CopyFixture("wma_content_and_extended_description.wma", desk + "/" + name));
        else
            QVERIFY(TPlayerWindow::WriteSong(desk + "/" + name, {"", name}));
    }
    QStringList paths;
    for (const QString& name : names) paths << desk + "/" + name;
    QList<QUrl> urls = Urls(paths);
    urls << QUrl("https://example.org/remote.mp3");  // not a local file: left out
    QVERIFY(DropUrls(player.Form.get(), urls));
    QTRY_COMPARE(player.SortedListNames(), QStringList({"Loud.Mp3", "Upper.WMA"}));
    QCOMPARE(FilesIn(player.AudioDir), QStringList({"Loud.Mp3", "MyDb", "Upper.WMA"}));
}

void TestDrops::flacIsConvertedOnce() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"old.mp3", "Old"}}));
    player.Open();
    // A folder as a file manager drops it: the FLAC album (made by
    // scripts/make-convert-fixtures.sh: tags, track 3, a front cover).
    const QString album = player.Env.Path("desk/Fixture Album");
    QDir().mkpath(album);
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_FIXTURES_DIR "/convert/tagged_cover.flac"),
                        album + "/tagged_cover.flac"));
    const QByteArray flac = Bytes(album + "/tagged_cover.flac");

    QVERIFY(DropUrls(player.Form.get(), Urls({album})));
    QTRY_VERIFY_WITH_TIMEOUT(player.RowOf("tagged_cover.mp3") >= 0, 20000);
    QTRY_COMPARE(player.Form->WorkCount, 0);
    QCOMPARE(FilesIn(player.AudioDir), QStringList({"MyDb", "old.mp3", "tagged_cover.mp3"}));
    QCOMPARE(Bytes(album + "/tagged_cover.flac"), flac);  // the source stays as it was
    // An MP3 at the stored rate (256 kbit/s unless set), its tags read back from the new file.
    QCOMPARE(Bytes(player.Song("tagged_cover.mp3")).left(3), QByteArray("ID3"));
    QCOMPARE(
        player.Query("select s.cSongTitle, a.cArtistName, b.cAlbumTitle, s.iTrackNr, s.iYear, s.iBitRate "
                     "from songTable s join artistTable a using (iArtistId) join albumTable b using "
                     "(iAlbumId) where s.cFileName = 'tagged_cover.mp3';"),
        QStringList{"Flac Tone|Fixture Band|Fixture Album|3|2011|256000"});
    const int row = player.RowOf("tagged_cover.mp3");
    QCOMPARE(player.Column(2).at(row), QString("Flac Tone"));
    QCOMPARE(player.Column(3).at(row), QString("Fixture Band"));
    QCOMPARE(player.Column(4).at(row), QString("Fixture Album"));
    QVERIFY2(player.Form->ResultText().startsWith("Copied 1 song (1 converted to MP3)"),
             qPrintable(player.Form->ResultText()));
    QVERIFY(!player.Form->MessageBar->isVisibleTo(player.Form.get()));
    // The dropped folder is a play list of its own.
    QCOMPARE(player.TreeText(), QStringList({"Fixture Album", "  tagged_cover.mp3"}));

    // The same folder again: the MP3 is known as the FLAC's conversion, and nothing is written.
    const QByteArray mp3 = Bytes(player.Song("tagged_cover.mp3"));
    const QDateTime written = QFileInfo(player.Song("tagged_cover.mp3")).lastModified();
    QVERIFY(DropUrls(player.Form.get(), Urls({album})));
    QTRY_VERIFY(player.Form->ResultText().contains("already on the player"));
    QCOMPARE(player.Form->WorkCount, 0);
    QVERIFY2(player.Form->ResultText().startsWith("Copied 0 songs, 1 already on the player"),
             qPrintable(player.Form->ResultText()));
    QCOMPARE(FilesIn(player.AudioDir), QStringList({"MyDb", "old.mp3", "tagged_cover.mp3"}));
    QCOMPARE(Bytes(player.Song("tagged_cover.mp3")), mp3);
    QCOMPARE(QFileInfo(player.Song("tagged_cover.mp3")).lastModified(), written);
    QCOMPARE(player.DbFileNames(), QStringList({"old.mp3", "tagged_cover.mp3"}));
    QCOMPARE(player.SortedListNames(), QStringList({"old.mp3", "tagged_cover.mp3"}));
}

QTEST_MAIN(TestDrops)
#include "test_drops.moc"
