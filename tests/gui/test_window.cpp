// The window as a current desktop program: results that stay, failures in the
// message bar, the sort kept through every change, the filter box, the menu
// bar with its keys, the preferences, eject and the capacity bar.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include "GuiTestEnv.h"
#include "PlayerWindowEnv.h"
#include "app/CapacityBar.h"
#include "app/HelpLauncher.h"
#include "app/OutcomeMessage.h"
#include "app/PlayerEject.h"
#include "app/PreferencesDialog.h"
#include "app/SongListProxy.h"
#include "convert/ConvertSettings.h"
#include "corvutil/CorvReg.h"

using velmora::TSongListProxy;
using velmora::test::TPlayerWindow;
using velmora::test::TSongFile;

namespace {

const std::vector<TSongFile> kSongs = {
    {"a.mp3", "Zebra", "beta", "Album", 10},
    {"b.mp3", "apple", "Alpha", "Café del Mar", 2},
    {"c.mp3", "10", "gamma", "Album", 1},
    {"d.mp3", "9", "Delta", "Album", 3},
};

// While alive, the process acts as user "nobody", for whom the player (owned by
// root, not writable by others) is read-only.
class TReadOnlyPlayer {
  public:
    explicit TReadOnlyPlayer(const TPlayerWindow& player) {
        // The temporary folders are root's alone: the way down is opened for reading.
        for (const QString& folder : {player.Env.Path(""), player.Env.Path("D"), player.Env.Path("D/_system"),
                                      player.Env.Path("D/_system/media"), player.AudioDir})
            chmod(folder.toUtf8().constData(), 0755);
        ok_ = seteuid(65534) == 0;
    }
    ~TReadOnlyPlayer() {
        if (ok_) (void)seteuid(0);
    }
    bool Ok() const { return ok_; }

  private:
    bool ok_ = false;
};

QString Panel0(const TPlayerWindow& player) {
    return player.Form->StatusBar1->PanelText(0);
}

bool MessageShown(const TPlayerWindow& player) {
    return player.Form->MessageBar->isVisibleTo(player.Form.get());
}

// Ejects by recording the path it was asked for.
class TRecordingEjector : public velmora::TPlayerEjector {
  public:
    bool Eject(const QString& path, QString& error) override {
        Asked << path;
        if (!Fails.isEmpty()) error = Fails;
        return Fails.isEmpty();
    }
    QStringList Asked;
    QString Fails;
};

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT

  private slots:
    void resultSurvivesMonitorTicks();
    void failureOnReadOnlyPlayerGoesToMessageBar();
    void outcomeMessages_data();
    void outcomeMessages();
    void sortKeptThroughRebuildAndMonitor();
    void filterBox_data();
    void filterBox();
    void menuBarAndKeys();
    void copyToPlayerTakesTheDropsWay();
    void focusComesBackAfterRebuild();
    void preferencesRoundTrip();
    void preferencesWithoutConversion();
    void ejectRefusedWhileWorkRuns();
    void capacityBar();
    void textsInTheCatalogue();
};

void TestWindow::resultSurvivesMonitorTicks() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    player.Form->TimerDirMonitorTimer();  // the monitor's first look at the folder
    QVERIFY(TPlayerWindow::WriteSong(player.Env.Path("new.mp3"), {"new.mp3", "New"}));
    player.Form->WMDropFiles({player.Env.StdPath("new.mp3")});
    QCOMPARE(Panel0(player), QString("Copied 1 song"));
    // The monitor sees the copied file, and ticks that find nothing new follow.
    for (int i = 0; i < 4; ++i) player.Form->TimerDirMonitorTimer();
    QCOMPARE(Panel0(player), QString("Copied 1 song"));
    // A song added behind the program's back is listed; the result still stands.
    QVERIFY(player.WriteSong({"b.mp3", "Two"}));
    for (int i = 0; i < 3; ++i) player.Form->TimerDirMonitorTimer();
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3", "new.mp3"}));
    QCOMPARE(Panel0(player), QString("Copied 1 song"));
    QVERIFY(!MessageShown(player));
}

void TestWindow::failureOnReadOnlyPlayerGoesToMessageBar() {
    if (geteuid() != 0) QSKIP("needs root to act as another user");
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}, {"b.mp3", "Two"}}));
    player.Open();
    QVERIFY(player.WriteSong({"Extra.mp3", "Extra"}));
    {
        TReadOnlyPlayer readOnly(player);
        QVERIFY(readOnly.Ok());
        player.Form->Refresh1Click();
        QVERIFY(MessageShown(player));
        // The status bar keeps the short form, one line; the message bar says the
        // cause whole, and the technical text is behind "Details".
        QCOMPARE(Panel0(player), QString("Update failed: the player is read-only"));
        QVERIFY(!Panel0(player).contains('\n'));
        // The bar's lines: the headline, then the cause as the work gave it.
        const QStringList said =
            QTextDocumentFragment::fromHtml(player.Form->MessageText->text()).toPlainText().split('\n');
        QCOMPARE(said.value(0), QString("The player is read-only"));
        QVERIFY2(said.join('\n').contains("readonly database"), qPrintable(said.join(" / ")));
        QVERIFY(player.Form->MessageDetailsButton->isVisibleTo(player.Form.get()));
        QVERIFY(!player.Form->MessageDetails->isVisibleTo(player.Form.get()));
        player.Form->MessageDetailsButton->click();
        QVERIFY(player.Form->MessageDetails->isVisibleTo(player.Form.get()));
        // Details: the whole result text, whose cause lines the bar shows every one of.
        const QStringList details = player.Form->MessageDetails->text().split('\n');
        QVERIFY2(details.value(0).startsWith("Update failed: "), qPrintable(details.join(" / ")));
        QStringList causeLines = details.mid(0, details.indexOf(QRegularExpression("^Player folder.*")));
        causeLines[0].remove(0, int(qstrlen("Update failed: ")));
        for (const QString& line : causeLines)
            QVERIFY2(said.join('\n').contains(line.mid(1), Qt::CaseSensitive), qPrintable(line));
        // What the failed work did not catalogue is not listed.
        QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}));
        const QString shortText = Panel0(player);
        for (int i = 0; i < 3; ++i) player.Form->TimerDirMonitorTimer();
        QVERIFY(MessageShown(player));
        QCOMPARE(Panel0(player), shortText);
        QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3"}));
    }
    // Work the user starts that succeeds takes the message away.
    player.Form->Refresh1Click();
    QVERIFY(!MessageShown(player));
    QCOMPARE(player.SortedListNames(), QStringList({"Extra.mp3", "a.mp3", "b.mp3"}));
}

void TestWindow::outcomeMessages_data() {
    using velmora::TWorkKind;
    using TState = velmora::TWorkOutcome::TState;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("statusLine");
    const int rebuild = int(TWorkKind::Rebuild), drop = int(TWorkKind::Drop),
              refresh = int(TWorkKind::Refresh);
    QTest::newRow("done") << refresh << int(TState::Done) << "" << false << qint64(5e9) << false << ""
                          << "short";
    QTest::newRow("read-only") << rebuild << int(TState::Failed)
                               << "cannot create /p/MyDb-rebuild-1-2: Read-only file system" << true
                               << qint64(5e9) << true << "The player is read-only"
                               << "Rebuild failed: the player is read-only";
    QTest::newRow("full") << drop << int(TState::Failed) << "cannot copy x.mp3: No space left on device"
                          << false << qint64(1200000) << true << "The player is full: 1.2 MB free"
                          << "Copy failed: the player is full: 1.2 MB free";
    QTest::newRow("in use") << refresh << int(TState::Refused) << velmora::kDatabaseInUseText << false
                            << qint64(5e9) << true << "The player's database is in use by another program"
                            << "Update not started: the player's database is in use by another program";
    QTest::newRow("other failure") << rebuild << int(TState::Failed) << "disk I/O error" << false
                                   << qint64(5e9) << true << "The database could not be rebuilt"
                                   << "Rebuild failed: disk I/O error";
    // The sqlite3 shell reports each failed statement on a line of its own.
    QTest::newRow("cause of several lines")
        << refresh << int(TState::Failed)
        << "Runtime error near line 3: disk I/O error (10)\nRuntime error near line 4: disk I/O error (10)"
        << false << qint64(5e9) << true << "The song list could not be brought up to date"
        << "Update failed: Runtime error near line 3: disk I/O error (10)";
    QTest::newRow("cancelled") << rebuild << int(TState::Cancelled) << "cancelled" << false << qint64(5e9)
                               << false << ""
                               << "short";
}

void TestWindow::outcomeMessages() {
    QFETCH(int, kind);
    QFETCH(int, state);
    QFETCH(QString, cause);
    QFETCH(bool, readOnly);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, shown);
    QFETCH(QString, headline);
    QFETCH(QString, statusLine);
    velmora::TWorkOutcome outcome(static_cast<velmora::TWorkKind>(kind));
    outcome.State = static_cast<velmora::TWorkOutcome::TState>(state);
    outcome.Cause = cause.toStdString();
    velmora::TPlayerFacts facts;
    facts.Known = true;
    facts.ReadOnly = readOnly;
    facts.FreeBytes = freeBytes;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Status panel 0 gets one line, whatever the result text holds.
    const QString resultText = "short\nsecond line";
    QCOMPARE(velmora::StatusLine(outcome, facts, resultText), statusLine);
    const velmora::TOutcomeMessage message = velmora::OutcomeMessage(outcome, facts, resultText);
    QCOMPARE(message.Shown, shown);
    if (!shown) return;
    QCOMPARE(message.Headline, headline);
    // The cause is whole, and the details hold the whole result text.
    QVERIFY2(message.Cause.contains(cause.mid(1)), qPrintable(message.Cause));
    QVERIFY(message.Details.startsWith(resultText));
}

void TestWindow::sortKeptThroughRebuildAndMonitor() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    player.Form->ListView1ColumnClick(2);  // "Title", ascending
    const QStringList ascending({"9", "10", "apple", "Zebra"});
    QCOMPARE(player.Column(2), ascending);
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{2, 5}}));

    // A rebuild refills the list: still sorted, and the mark says so.
    velmora::test::AnswerQuestions(QMessageBox::Yes, [&] { player.Form->ButtonRebuildClick(); });
    QCOMPARE(player.Column(2), ascending);
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{2, 5}}));

    // Descending, then a song the monitor finds lands in its place.
    player.Form->ListView1ColumnClick(2);
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{2, 6}}));
    player.Form->TimerDirMonitorTimer();
    QVERIFY(player.WriteSong({"m.mp3", "Mango"}));
    for (int i = 0; i < 3; ++i) player.Form->TimerDirMonitorTimer();
    QCOMPARE(player.Column(2), QStringList({"Zebra", "Mango", "apple", "10", "9"}));
    QCOMPARE(player.HeaderMarks(), (QMap<int, int>{{2, 6}}));

    // The rows stay where the catalogue keeps them: the handlers still get its rows.
    player.SelectFiles({"m.mp3"});
    const std::vector<size_t> rows = player.List().SelectedRows();
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(QString::fromStdString(player.Catalogue().SongList.SubItem(rows[0], velmora::SubFileName)),
             QString("m.mp3"));
}

void TestWindow::filterBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("title, any case") << "ZEB" << QStringList({"a.mp3"});
    QTest::newRow("artist") << "delta" << QStringList({"d.mp3"});
    QTest::newRow("album without its accent") << "cafe" << QStringList({"b.mp3"});
    QTest::newRow("accent typed") << "CAFÉ" << QStringList({"b.mp3"});
    QTest::newRow("file name") << "c.mp3" << QStringList({"c.mp3"});
    QTest::newRow("several") << "a.mp3" << QStringList({"a.mp3"});
    QTest::newRow("in two columns") << "alpha" << QStringList({"b.mp3"});
    QTest::newRow("an album of several rows") << "album" << QStringList({"a.mp3", "c.mp3", "d.mp3"});
    QTest::newRow("never across two columns") << "zebrabeta" << QStringList();
    QTest::newRow("nothing matches") << "xyz" << QStringList();
    QTest::newRow("empty shows all") << "" << QStringList({"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
}

void TestWindow::filterBox() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    // Ctrl+F puts the focus into the filter box, where typing filters.
    player.List().setFocus();
    QTest::keyClick(player.Form.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), player.Form->EditFilter);
    QTest::keyClicks(player.Form->EditFilter, text);
    QCOMPARE(player.SortedListNames(), shown);
    // Rows the monitor adds are filtered as well.
    player.Form->TimerDirMonitorTimer();
    QVERIFY(player.WriteSong({"zebra2.mp3", "Another"}));
    for (int i = 0; i < 3; ++i) player.Form->TimerDirMonitorTimer();
    // Its album is "Album", as the others' is.
    if (text == "ZEB" || text == "album" || text.isEmpty()) shown << "zebra2.mp3";
    shown.sort();
    QCOMPARE(player.SortedListNames(), shown);
    player.Form->EditFilter->clear();
    QCOMPARE(player.ListNames().size(), 5);
}

void TestWindow::menuBarAndKeys() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    const auto texts = [](const QMenu* menu) {
        QStringList items;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) items << action->text().section('\t', 0, 0).remove('&');
        return items;
    };
    QStringList menus;
    for (const QAction* action : player.Form->MainMenu1->actions()) menus << action->text().remove('&');
    QCOMPARE(menus, QStringList({"File", "Edit", "Help"}));
    QCOMPARE(texts(player.Form->File1), QStringList({"Rebuild database", "Refresh", "Copy to player…",
                                                     "Export play lists…", "Eject", "Quit"}));
    QCOMPARE(texts(player.Form->Edit1), QStringList({"Delete", "Select all", "Find", "Preferences…"}));
    QCOMPARE(texts(player.Form->Help1), QStringList({"Help", "About Velmora Veziz"}));
    // The platform's own keys.
    QCOMPARE(player.Form->Find1->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(player.Form->Quit1->shortcut(), QKeySequence(QKeySequence::Quit));
    QCOMPARE(player.Form->Refresh1->shortcut(), QKeySequence(QKeySequence::Refresh));
    QCOMPARE(player.Form->SelectAll1->shortcut(), QKeySequence(QKeySequence::SelectAll));
    QCOMPARE(player.Form->HelpContents1->shortcut(), QKeySequence(QKeySequence::HelpContents));

    // Edit > Select all selects every song; Edit > Delete deletes them.
    player.List().setFocus();
    player.Form->SelectAll1->trigger();
    QCOMPARE(player.List().SelectedRows().size(), size_t(4));
    player.SelectFiles({"c.mp3"});
    player.List().setFocus();
    player.Form->Delete3->trigger();
    QVERIFY(!QFile::exists(player.Song("c.mp3")));
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "b.mp3", "d.mp3"}));
    // Deleting says what it did.
    QVERIFY2(Panel0(player).startsWith("Deleted"), qPrintable(Panel0(player)));

    // About names the version, the licence and the libraries.
    QString about;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            about = box->text();
            box->accept();
        }
    });
    player.Form->About1->trigger();
    // Each library with a version number, the converter's two included.
    for (const char* library : {"Qt", "SQLite", "TagLib", "ICU", "FFmpeg", "LAME"})
        QVERIFY2(about.contains(QRegularExpression(QStringLiteral("\\b%1 \\d+\\.\\d+").arg(library))),
                 qPrintable(about));
    for (const char* part : {"0.", "Licence:"}) QVERIFY2(about.contains(part), qPrintable(about));
}

void TestWindow::copyToPlayerTakesTheDropsWay() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    QDir().mkpath(player.Env.Path("album"));
    QVERIFY(TPlayerWindow::WriteSong(player.Env.Path("album/x.mp3"), {"x.mp3", "Ex"}));
    player.Form->ChooseFilesHook = [&] { return std::vector<std::string>{player.Env.StdPath("album")}; };
    player.Form->CopyToPlayer1->trigger();
    QCOMPARE(player.SortedListNames(), QStringList({"a.mp3", "x.mp3"}));
    QVERIFY(QFile::exists(player.Song("x.mp3")));
    QVERIFY2(Panel0(player).startsWith("Copied 1 song"), qPrintable(Panel0(player)));
}

void TestWindow::focusComesBackAfterRebuild() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    for (QWidget* focused : {static_cast<QWidget*>(&player.List()), static_cast<QWidget*>(&player.Tree()),
                             static_cast<QWidget*>(player.Form->EditFilter)}) {
        player.Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(player.Form.get()));
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        velmora::test::AnswerQuestions(QMessageBox::Yes, [&] { player.Form->RebuildDatabase1->trigger(); });
        // The window's focus, which it has again once the question's box is gone.
        QCOMPARE(player.Form->focusWidget(), focused);
    }
}

void TestWindow::preferencesRoundTrip() {
    velmora::test::TGuiTestEnv env;
    velmora::WriteRegInteger("Settings", velmora::kConfirmDeleteValue, 0);
    velmora::WriteRegString("Settings", velmora::kSqlEngineValue, "shell");
    velmora::WriteRegInteger("Settings", velmora::kMp3BitRateValue, 320);
    {
        velmora::TPreferencesDialog dialog;
        QVERIFY(!dialog.AskBeforeDeleting->isChecked());
        QVERIFY(dialog.AskBeforeRebuilding->isChecked());  // never set: asked
        QCOMPARE(dialog.SqlEngine->currentData().toString(), QString("shell"));
        QVERIFY(dialog.SqlShell->isEnabled());
        // Conversion: the stored bit rate, the defaults for the rest.
        QVERIFY(dialog.ConvertOnCopy->isChecked());
        QCOMPARE(dialog.Mp3BitRate->currentData().toInt(), 320);
        QCOMPARE(dialog.ConvertWorkers->value(), 0);
        QCOMPARE(dialog.Mp3BitRate->count(), 4);
        dialog.ConvertOnCopy->setChecked(false);
        QVERIFY(!dialog.Mp3BitRate->isEnabled());
        dialog.Mp3BitRate->setCurrentIndex(dialog.Mp3BitRate->findData(128));
        dialog.ConvertWorkers->setValue(3);
        dialog.AskBeforeDeleting->setChecked(true);
        dialog.AskBeforeRebuilding->setChecked(false);
        dialog.SqlEngine->setCurrentIndex(dialog.SqlEngine->findData("embedded"));
        QVERIFY(!dialog.SqlShell->isEnabled());
        dialog.Save();
    }
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConfirmDeleteValue, -1), 1);
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConfirmRebuildValue, -1), 0);
    QCOMPARE(velmora::ReadRegString("Settings", velmora::kSqlEngineValue, ""), std::string("embedded"));
    // What the copy reads back.
    const velmora::TConvertSettings convert = velmora::ReadConvertSettings();
    QVERIFY(!convert.ConvertOnCopy);
    QCOMPARE(convert.BitRate, 128);
    QCOMPARE(convert.Workers, 3u);
    velmora::TPreferencesDialog again;
    QVERIFY(again.AskBeforeDeleting->isChecked());
    QVERIFY(!again.AskBeforeRebuilding->isChecked());
    QCOMPARE(again.SqlEngine->currentData().toString(), QString("embedded"));
    QVERIFY(!again.ConvertOnCopy->isChecked());
    QCOMPARE(again.Mp3BitRate->currentData().toInt(), 128);
    QCOMPARE(again.ConvertWorkers->value(), 3);

    // Through the menu: Cancel keeps the settings, OK stores them.
    auto form = velmora::test::MakeForm();
    const auto answer = [](QDialogButtonBox::StandardButton button, bool tick) {
        QTimer::singleShot(0, [button, tick] {
            auto* dialog = qobject_cast<velmora::TPreferencesDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->AskBeforeDeleting->setChecked(tick);
            dialog->findChild<QDialogButtonBox*>()->button(button)->click();
        });
    };
    answer(QDialogButtonBox::Cancel, false);
    form->Preferences1->trigger();
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConfirmDeleteValue, -1), 1);
    answer(QDialogButtonBox::Ok, false);
    form->Preferences1->trigger();
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConfirmDeleteValue, -1), 0);
}

// A build that does not convert shows the conversion settings disabled, says
// why, and keeps what is stored; the same dialog in a build that converts
// offers them.
void TestWindow::preferencesWithoutConversion() {
    velmora::test::TGuiTestEnv env;
    velmora::WriteRegInteger("Settings", velmora::kMp3BitRateValue, 320);
    velmora::WriteRegInteger("Settings", velmora::kConvertWorkersValue, 2);
    for (const bool canConvert : {false, true}) {
        velmora::TPreferencesDialog dialog(nullptr, canConvert);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.ConvertOnCopy->isEnabled(), canConvert);
        QCOMPARE(dialog.ConvertOnCopy->isChecked(), canConvert);
        QCOMPARE(dialog.Mp3BitRate->isEnabled(), canConvert);
        QCOMPARE(dialog.ConvertWorkers->isEnabled(), canConvert);
        QCOMPARE(dialog.ConversionNote->isVisible(), !canConvert);
        QCOMPARE(dialog.ConversionNote->text(), QString("this build of the program does not convert songs"));
        QCOMPARE(dialog.Mp3BitRate->currentData().toInt(), 320);
    }
    {
        velmora::TPreferencesDialog dialog(nullptr, false);
        dialog.AskBeforeDeleting->setChecked(false);
        dialog.Save();
    }
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConfirmDeleteValue, -1), 0);
    // ConvertOnCopy was never stored and stays so; the rest keep their values.
    int32_t stored = 0;
    QVERIFY(!velmora::TryReadRegInteger("Settings", velmora::kConvertOnCopyValue, stored));
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kMp3BitRateValue, -1), 320);
    QCOMPARE(velmora::ReadRegInteger("Settings", velmora::kConvertWorkersValue, -1), 2);
}

void TestWindow::ejectRefusedWhileWorkRuns() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs({{"a.mp3", "One"}}));
    player.Open();
    auto* ejector = new TRecordingEjector;
    player.Form->Ejector.reset(ejector);
    QVERIFY(player.Form->ButtonEject->isVisibleTo(player.Form.get()));
    QVERIFY(player.Form->Eject1->isEnabled());

    // Work under way: refused, with a message, and the player stays.
    player.Form->BeginBusy();
    player.Form->Eject1->trigger();
    player.Form->EndBusy();
    QVERIFY(ejector->Asked.isEmpty());
    QVERIFY(MessageShown(player));
    QVERIFY(player.Form->MessageText->text().contains("cannot be ejected now"));
    QCOMPARE(player.ListNames(), QStringList({"a.mp3"}));

    // A failure of the device says why.
    ejector->Fails = "target is busy";
    player.Form->ButtonEject->click();
    QCOMPARE(ejector->Asked, QStringList({player.AudioDir}));
    QVERIFY(player.Form->MessageText->text().contains("target is busy"));

    // Ejected: the window lets go of the player and says it can be unplugged.
    ejector->Fails.clear();
    player.Form->Eject1->trigger();
    QCOMPARE(ejector->Asked.size(), 2);
    QVERIFY(player.Form->MessageText->text().contains("can be unplugged"));
    QVERIFY(player.ListNames().isEmpty());
    QVERIFY(!player.Form->ButtonEject->isVisibleTo(player.Form.get()));
}

void TestWindow::capacityBar() {
    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    player.Form->Refresh1Click();
    const velmora::TCapacityBar* bar = player.Form->CapacityBar;
    QVERIFY(bar->isVisibleTo(player.Form.get()));
    // The usage text stays, as the tool tip.
    QVERIFY2(bar->toolTip().startsWith("Player ") && bar->toolTip().contains("% Full."),
             qPrintable(bar->toolTip()));
    QVERIFY(bar->Total() > 0);
    QVERIFY(bar->Free() >= 0 && bar->Free() <= bar->Total());
    // Four songs of a second at 32 kbit/s: a few kilobytes each.
    QVERIFY2(bar->Songs() > 4 * 1000 && bar->Songs() < 4 * 20000, qPrintable(QString::number(bar->Songs())));
    QVERIFY(!bar->Caption().isEmpty());
}

namespace {

// The source texts of a Qt Linguist catalogue.
QStringList CatalogueSources(const QString& path) {
    QStringList sources;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return sources;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source"))
            sources << xml.readElementText();
    return sources;
}

// Whether a text the window shows comes from the catalogue: a source as it is
// (or one part of a hint "short|long"), or texts made of sources with their
// placeholders and plural forms filled in.
class TCatalogueCheck {
  public:
    explicit TCatalogueCheck(const QStringList& sources) {
        QStringList patterns;
        for (const QString& source : sources) {
            exact_ << source;
            for (const QString& part : source.split('|')) exact_ << part;
            QString pattern = QRegularExpression::escape(source);
            // escape() writes "%" as "\\%".
            pattern.replace(QRegularExpression(QStringLiteral(R"(\\?%L?(n|\d+))")), QStringLiteral(".+"));
            pattern.replace(QStringLiteral("y\\(ies\\)"), QStringLiteral("(?:y|ies)"));
            pattern.replace(QStringLiteral("\\(s\\)"), QStringLiteral("s?"));
            // A source that is only a placeholder would stand for any text.
            if (QString(pattern).remove(QStringLiteral(".+")).trimmed().isEmpty()) continue;
            if (QRegularExpression(pattern).isValid()) patterns << pattern;
        }
        made_.setPattern(QStringLiteral("^(?:%1)+$").arg(patterns.join('|')));
        made_.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
    }
    bool Known(const QString& text) const { return exact_.contains(text) || made_.match(text).hasMatch(); }

  private:
    QSet<QString> exact_;
    QRegularExpression made_;
};

}  // namespace

void TestWindow::textsInTheCatalogue() {
    const QStringList sources = CatalogueSources(QStringLiteral(VELMORA_CATALOGUE_TS));
    QVERIFY2(sources.size() > 50, qPrintable(QString::number(sources.size())));
    const TCatalogueCheck catalogue(sources);
    QVERIFY(!catalogue.Known("A text no one wrote"));

    TPlayerWindow player;
    QVERIFY(player.WriteSongs(kSongs));
    player.Open();
    velmora::TForm1& form = *player.Form;
    QStringList shown;
    // Captions, buttons, menus, tool tips, long hints and accessible names.
    shown << form.windowTitle();
    const QList<QWidget*> dynamic = {form.NoticeText, form.MessageText, form.MessageDetails,
                                     form.StatusBar1->Panel(0), form.StatusBar1->Panel(1)};
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (!dynamic.contains(label)) shown << label->text();
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>()) shown << button->text();
    for (const QWidget* widget : form.findChildren<QWidget*>())
        shown << widget->toolTip() << widget->statusTip() << widget->accessibleName();
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>()) shown << edit->placeholderText();
    for (const QMenu* menu : form.findChildren<QMenu*>()) {
        shown << menu->title();
        for (const QAction* action : menu->actions()) shown << action->text();
    }
    for (int column = 0; column < player.List().columnCount(); ++column)
        shown << player.List().model()->headerData(column, Qt::Horizontal).toString();
    // Messages: a result, a failure's headline, a question, a notice.
    player.Form->WMDropFiles({player.Song("a.mp3").toStdString()});
    shown << form.ResultText();
    player.Form->BeginBusy();
    player.Form->Eject1Click();
    player.Form->EndBusy();
    shown << QTextDocumentFragment::fromHtml(form.MessageText->text()).toPlainText().split('\n').first();
    velmora::WriteRegInteger("Settings", velmora::kConfirmDeleteValue, 1);
    player.SelectFiles({"a.mp3", "b.mp3"});
    for (const QString& question :
         velmora::test::AnswerQuestions(QMessageBox::No, [&] { form.Delete1Click(); }))
        shown << question.section('\n', 0, 0) << question.section('|', 1);
    form.EditDir->setText(player.Env.Path("nowhere"));
    form.EditDir->setModified(true);
    form.FindAudioDirectory();
    shown << form.StatusBar1->PanelText(0);
    // The help's own messages: a missing file (its path follows the text), what to install.
    std::string helpError;
    const std::string missingHelp = player.Env.StdPath("no-help.html");
    velmora::ShowHelpFile(missingHelp, "", false, helpError);
    QVERIFY(helpError.size() > missingHelp.size());
    shown << QString::fromStdString(helpError.substr(0, helpError.size() - missingHelp.size()))
          << QString::fromStdString(velmora::HelpViewerInstallHint());

    shown.removeAll(QString());
    QVERIFY(shown.size() > 40);
    for (const QString& text : shown) QVERIFY2(catalogue.Known(text), qPrintable(text));
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
