// Play lists exported from the tree's menu: one play list to a file chosen in
// the file chooser, every play list into a chosen folder, each with the UTF-8
// choice; the chooser is answered by the test as a user would.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include "GuiTestEnv.h"
#include "PlayerWindowEnv.h"
#include "app/PlaylistTreeView.h"
#include "app/StatusBar.h"

using velmora::test::TPlayerWindow;

class TestExport : public QObject {
    Q_OBJECT

  private slots:
    void menuItemsFollowTheTree();
    void onePlayListToAChosenFile_data();
    void onePlayListToAChosenFile();
    void everyPlayListIntoAChosenFolder_data();
    void everyPlayListIntoAChosenFolder();
    void aChooserClosedWritesNothing();
};

namespace {

// Runs action while answering the file chooser of this name: with answer when
// it is given (the chooser then gets it and is accepted), else closed.
QStringList AnswerChooser(const QString& name, const std::function<void(QFileDialog&)>& answer,
                          const std::function<void()>& action) {
    QStringList seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name || !dialog->isVisible()) return;
        seen << dialog->windowTitle();
        if (answer) {
            answer(*dialog);
            // As the chooser's Save or Choose button does (accept() is protected).
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

// A player with two play lists: "Crème" (two songs) and "Mix".
void OpenWithPlaylists(TPlayerWindow& player) {
    QVERIFY(player.WriteSongs({{"a.mp3", "Alpha", "Blue Harbor"}, {"b.mp3", "Beta", "Blue Harbor"}}));
    player.Open();
    std::string name = "Crème";
    player.Catalogue().DropSongsOnTree(nullptr, {"a.mp3", "b.mp3"});
    player.Catalogue().CommitPlaylistRename(player.Playlist("New play list"), name);
    name = "Mix";
    player.Catalogue().DropSongsOnTree(nullptr, {"b.mp3"});
    player.Catalogue().CommitPlaylistRename(player.Playlist("New play list"), name);
}

}  // namespace

void TestExport::menuItemsFollowTheTree() {
    TPlayerWindow player;
    player.Open();
    emit player.Form->PopupMenuTreeViewPlaylists->aboutToShow();
    QVERIFY(!player.Form->Export2->isEnabled());
    QVERIFY(!player.Form->ExportAll2->isEnabled());
    // File > Export play lists… too.
    emit player.Form->File1->aboutToShow();
    QVERIFY(!player.Form->ExportPlaylists1->isEnabled());
    OpenWithPlaylists(player);
    player.SelectNode(player.Entry("Crème", "b.mp3"));
    emit player.Form->PopupMenuTreeViewPlaylists->aboutToShow();
    QCOMPARE(player.Form->Export2->text(), QString::fromUtf8("&Export…"));
    QCOMPARE(player.Form->ExportAll2->text(), QString::fromUtf8("Export &all play lists…"));
    QVERIFY(player.Form->Export2->isEnabled());
    QVERIFY(player.Form->ExportAll2->isEnabled());
    emit player.Form->File1->aboutToShow();
    QVERIFY(player.Form->ExportPlaylists1->isEnabled());
}

void TestExport::onePlayListToAChosenFile_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("name");  // the list's name in the file's code page
    QTest::newRow("Windows-1252") << false << "Crème.m3u" << QByteArray("Cr\xE8me");
    QTest::newRow("UTF-8") << true << "Crème.m3u8" << QByteArray("Crème");
}

void TestExport::onePlayListToAChosenFile() {
    QFETCH(bool, utf8);
    QFETCH(QString, fileName);
    TPlayerWindow player;
    OpenWithPlaylists(player);
    // An entry selected: its play list is exported.
    player.SelectNode(player.Entry("Crème", "a.mp3"));
    const QString folder = player.Env.Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString suggested;
    const QStringList seen = AnswerChooser(
        "ExportDialog",
        [&](QFileDialog& dialog) {
            suggested = dialog.selectedFiles().value(0);
            if (utf8) dialog.selectNameFilter(QString::fromUtf8(velmora::kM3u8Filter));
            dialog.setDirectory(folder);
            // The name without its extension: the chooser's filter adds it.
            dialog.selectFile(folder + "/Crème");
        },
        [&] { player.Form->Export2->trigger(); });
    QCOMPARE(seen, QStringList({"Export play list"}));
    QVERIFY2(suggested.endsWith("/Crème.m3u"), qPrintable(suggested));
    const QString path = folder + "/" + fileName;
    const QByteArray bytes = ReadBytes(path);
    QCOMPARE(bytes, QByteArray("#EXTM3U\r\n#EXTINF:1,Blue Harbor - Alpha\r\n") +
                        player.Song("a.mp3").toUtf8() + "\r\n#EXTINF:1,Blue Harbor - Beta\r\n" +
                        player.Song("b.mp3").toUtf8() + "\r\n");
    QCOMPARE(player.Form->StatusBar1->PanelText(0), "Exported 1 play list to " + path);
}

void TestExport::everyPlayListIntoAChosenFolder_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("fileMenu");  // File > Export play lists…, else the tree's menu
    QTest::newRow("Windows-1252") << false << QStringList({"Crème.m3u", "Mix.m3u"}) << false;
    QTest::newRow("UTF-8") << true << QStringList({"Crème.m3u8", "Mix.m3u8"}) << false;
    QTest::newRow("File menu") << false << QStringList({"Crème.m3u", "Mix.m3u"}) << true;
}

void TestExport::everyPlayListIntoAChosenFolder() {
    QFETCH(bool, utf8);
    QFETCH(QStringList, files);
    QFETCH(bool, fileMenu);
    TPlayerWindow player;
    OpenWithPlaylists(player);
    player.Tree().setCurrentIndex({});
    // The player's own folder: the paths are the songs' bare names.
    const QStringList seen = AnswerChooser(
        "ExportAllDialog",
        [&](QFileDialog& dialog) {
            auto* choice = dialog.findChild<QCheckBox*>("Utf8Choice");
            QVERIFY(choice != nullptr);
            QVERIFY(choice->isVisible());
            choice->setChecked(utf8);
            dialog.setDirectory(player.AudioDir);
            dialog.selectFile(player.AudioDir);
        },
        [&] { (fileMenu ? player.Form->ExportPlaylists1 : player.Form->ExportAll2)->trigger(); });
    QCOMPARE(seen, QStringList({"Export all play lists into a folder"}));
    QCOMPARE(ReadBytes(player.Song(files[1])),
             QByteArray("#EXTM3U\r\n#EXTINF:1,Blue Harbor - Beta\r\nb.mp3\r\n"));
    QVERIFY(
        ReadBytes(player.Song(files[0])).endsWith("\r\na.mp3\r\n#EXTINF:1,Blue Harbor - Beta\r\nb.mp3\r\n"));
    QCOMPARE(player.Form->StatusBar1->PanelText(0), "Exported 2 play lists to " + player.AudioDir);
}

void TestExport::aChooserClosedWritesNothing() {
    TPlayerWindow player;
    OpenWithPlaylists(player);
    player.SelectNode(player.Playlist("Mix"));
    const QString before = player.Form->StatusBar1->PanelText(0);
    AnswerChooser("ExportDialog", nullptr, [&] { player.Form->Export2->trigger(); });
    AnswerChooser("ExportAllDialog", nullptr, [&] { player.Form->ExportAll2->trigger(); });
    QCOMPARE(QDir(player.AudioDir).entryList({"*.m3u", "*.m3u8"}, QDir::Files), QStringList());
    QCOMPARE(player.Form->StatusBar1->PanelText(0), before);
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
