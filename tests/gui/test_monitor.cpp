// The window's folder monitor: the song folder watched through QFileSystemWatcher
// with the timer as the fallback, and the first refresh as the window starts.
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTimer>

#include "PlayerWindowEnv.h"

using velmora::test::TPlayerWindow;

class TestMonitor : public QObject {
    Q_OBJECT

  private slots:
    void watchedFolderSeesNewSongs();
    void stoppedMonitorIgnoresTheWatcher();
    void unwatchedFolderTicksEachSecond();
    void firstRefreshWithoutActivation();
};

void TestMonitor::watchedFolderSeesNewSongs() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    velmora::TForm1& form = *player.Form;
    form.TimerDirMonitor->start();
    form.TimerDirMonitorTimer();
    // The shown player's folder is watched; the timer is the slow fallback.
    QCOMPARE(form.FolderWatcher->directories(), QStringList{player.AudioDir});
    QVERIFY(form.TimerDirMonitor->interval() > 1000);

    QSignalSpy changed(form.FolderWatcher, &QFileSystemWatcher::directoryChanged);
    QVERIFY(player.WriteSong({"b.mp3", "Two"}));
    QTRY_VERIFY(changed.count() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}), 20000);
    QCOMPARE(player.DbFileNames(), QStringList({"a.mp3", "b.mp3"}));
    QVERIFY(QFile::remove(player.Song("a.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(player.ListNames(), QStringList{"b.mp3"}, 20000);
    QTRY_COMPARE(player.DbFileNames(), QStringList{"b.mp3"});

    // The player unplugged: nothing is watched, and the timer looks for a player each second.
    QVERIFY(QDir(player.Env.Path("D")).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(form.ShownAudioDirectory().empty(), 20000);
    QTRY_COMPARE(form.FolderWatcher->directories(), QStringList());
    QCOMPARE(form.TimerDirMonitor->interval(), 1000);
}

void TestMonitor::stoppedMonitorIgnoresTheWatcher() {
    // Tests and work that stop the monitor's timer stop the watcher's refreshes too.
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    QVERIFY(!player.Form->TimerDirMonitor->isActive());
    QCOMPARE(player.Form->FolderWatcher->directories(), QStringList{player.AudioDir});
    QSignalSpy changed(player.Form->FolderWatcher, &QFileSystemWatcher::directoryChanged);
    QVERIFY(player.WriteSong({"b.mp3", "Two"}));
    QTRY_VERIFY(changed.count() > 0);
    QTest::qWait(500);
    QCOMPARE(player.ListNames(), QStringList{"a.mp3"});
    QVERIFY(!player.Form->TimerDirMonitor->isActive());
}

void TestMonitor::unwatchedFolderTicksEachSecond() {
    // Watching off (as on a file system without notifications): the timer's tick
    // each second is the monitor, as it always was.
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    velmora::TForm1& form = *player.Form;
    form.WatchSongFolder = false;
    form.TimerDirMonitor->start();
    form.TimerDirMonitorTimer();
    QCOMPARE(form.FolderWatcher->directories(), QStringList());
    QCOMPARE(form.TimerDirMonitor->interval(), 1000);
    QVERIFY(player.WriteSong({"b.mp3", "Two"}));
    QTRY_COMPARE_WITH_TIMEOUT(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}), 20000);
}

void TestMonitor::firstRefreshWithoutActivation() {
    // No window manager activates the window: its first refresh runs all the same,
    // without waiting for the monitor's tick.
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}, {"b.mp3", "Two"}}));
    player.Open(false);
    player.Form.reset();
    auto form = velmora::test::MakeForm();
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->EditDir->setText(player.AudioDir);
    form->show();
    QTRY_VERIFY(form->WasActivated);
    QCOMPARE(form->Catalogue->SongList.RowCount(), size_t(2));
    QVERIFY(!form->TimerDirMonitor->isActive());
    QCOMPARE(form->ShownAudioDirectory(), player.AudioDir.toStdString());
}

QTEST_MAIN(TestMonitor)
#include "test_monitor.moc"
