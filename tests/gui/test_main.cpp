// The main window on the offscreen platform: its controls as the form gives
// them, the status stack and busy cursor, the settings kept between runs, the
// first activation, and finding the player's audio directory.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <stdexcept>

#include "GuiTestEnv.h"
#include "app/Controls.h"
#include "app/Main.h"
#include "app/PlaylistTreeView.h"
#include "app/SongListView.h"
#include "app/StatusBar.h"
#include "corvutil/CorvReg.h"

using velmora::TForm1;
using velmora::test::MakeForm;
using velmora::test::ShowActive;
using velmora::test::SwitchAwayAndBack;
using velmora::test::TGuiTestEnv;

namespace {

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
  public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

QString Panel0(const TForm1& form) {
    return form.StatusBar1->PanelText(0);
}

bool HasStoredPath() {
    std::string value;
    return velmora::TryReadRegString("Settings", "Path", value);
}

// The three controls that need the player.
bool PlayerControlsEnabled(const TForm1& form) {
    const bool list = form.ListView1->isEnabled();
    const bool button = form.ButtonRebuild->isEnabled();
    const bool tree = form.TreeViewPlaylists->isEnabled();
    if (list != button || button != tree) qWarning("player controls disagree");
    return list && button && tree;
}

}  // namespace

class TestMain : public QObject {
    Q_OBJECT

  private slots:
    void controlTable_data();
    void controlTable();
    void controlsKeepTheirFormNames();
    void formSettings();
    void columns_data();
    void columns();
    void columnLimits();
    void layoutAtEverySize_data();
    void layoutAtEverySize();
    void firstSizeFitsTheScreen_data();
    void firstSizeFitsTheScreen();
    void geometryRemembered();
    void donationLinkOnlyWithAddress_data();
    void donationLinkOnlyWithAddress();
    void statusPanelsFollowWidth();
    void longHintShownInPanel0();
    void statusStack();
    void statusThrottledDuringWork();
    void cancelDuringWork_data();
    void cancelDuringWork();
    void progressInWordsOfTheWork();
    void popOnEmptyStackDoesNothing();
    void busyCursor();
    void guardsRestoreOnException();
    void settingsPersistAcrossWindows();
    void damagedColumnWidthsAreBounded();
    void firstActivationOnce();
    void nestedActivationRefreshesOnce();
    void enterTakesFocusFromEditDir();
    void typedDirectoryWins();
    void firstRootWithFolderWins();
    void fileNamedLikeFolderIgnored();
    void nothingFound();
    void noSearchWhileTyping();
    void disabledControlsPassNoFocusToEditDir();
    void focusGivenOnActivationIsNoTyping();
    void searchLetsEventsRun();
    void searchStatusRestoredOnException();
    void monitorTickFindsPlayerWhenIdle();
    void droppedFilesReachHandler();
};

// --- The controls ---

// The hint's three shapes, as SetHint splits them at "|": a short and a long
// part, a long part only, and one text without "|" that serves as both.
// (The form's other texts are not restated here.)
void TestMain::controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("longHint");

    const QString songs = "Song list|Use SHIFT or CTRL to multi-select.  Right click for more options.";
    QTest::newRow("short and long") << "ListView1" << songs << "Song list"
                                    << "Use SHIFT or CTRL to multi-select.  Right click for more options.";
    const QString drag = "You can reorder, move and delete files by draging and dropping them.";
    QTest::newRow("long only") << "Panel2"
                               << "|Drag songs here to create playlists. " + drag << ""
                               << "Drag songs here to create playlists. " + drag;
    const QString dirHint = "The directory where your files are stored on your Velmora";
    QTest::newRow("one text for both") << "EditDir" << dirHint << dirHint << dirHint;
}

void TestMain::controlTable() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(QString, toolTip);
    QFETCH(QString, longHint);
    TGuiTestEnv env;
    auto form = MakeForm();

    auto* control = form->findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->property("hint").toString(), hint);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->statusTip(), longHint);
}

// Each control is found under its form name, as the object it is on the window
// (the glossary, the screenshots' driver and Qt's own tools name them so).
void TestMain::controlsKeepTheirFormNames() {
    TGuiTestEnv env;
    auto form = MakeForm();
    const std::vector<std::pair<const char*, QObject*>> controls = {
        {"ListView1", form->ListView1},   {"Panel2", form->Panel2},
        {"Panel3", form->Panel3},         {"ButtonRebuild", form->ButtonRebuild},
        {"Label1", form->Label1},         {"EditDir", form->EditDir},
        {"Image2", form->Image2},         {"Image1", form->Image1},
        {"Label2", form->Label2},         {"ImageTrash", form->ImageTrash},
        {"Panel1", form->Panel1},         {"Panel4", form->Panel4},
        {"Splitter1", form->Splitter1},   {"TreeViewPlaylists", form->TreeViewPlaylists},
        {"StatusBar1", form->StatusBar1},
    };
    for (const auto& [name, member] : controls) {
        QVERIFY2(member != nullptr, name);
        QCOMPARE(form->findChildren<QWidget*>(name).size(), 1);
        QCOMPARE(static_cast<QObject*>(form->findChild<QWidget*>(name)), member);
    }
}

void TestMain::formSettings() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("Velmora Veziz - by Corvanta"));
    // The desktop's own font, not a fixed one.
    QCOMPARE(form->font(), QApplication::font(form.get()));
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    QVERIFY(form->acceptDrops());

    // Fields as created.
    QCOMPARE(form->WasActivated, false);
    QCOMPARE(form->WorkCount, 0);
    QCOMPARE(form->BusyCount, 0);
    QVERIFY(form->StatusStack.empty());
    QVERIFY(form->Catalogue->LastListing.empty());

    // The first size fits the screen's available area.
    TForm1 fresh;
    QCOMPARE(fresh.size(), fresh.FirstSize(fresh.screen()->availableGeometry()));
    QVERIFY(fresh.width() <= fresh.screen()->availableGeometry().width());
    QVERIFY(fresh.height() <= fresh.screen()->availableGeometry().height());
    QVERIFY(fresh.TimerDirMonitor->isActive());
    QCOMPARE(fresh.TimerDirMonitor->interval(), 1000);

    QCOMPARE(form->StatusBar1->PanelCount(), 2);
    QCOMPARE(form->StatusBar1->PanelText(0), QString());
    QCOMPARE(form->StatusBar1->PanelText(1), QString("Disk usage"));
    QCOMPARE(form->StatusBar1->PanelWidth(1), 50);

    // Song list settings.
    auto* list = form->ListView1;
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->dragEnabled());
    QCOMPARE(list->palette().color(QPalette::Inactive, QPalette::Highlight),
             list->palette().color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(list->PopupMenu(), form->PopupMenuListView);

    // Play list tree settings.
    auto* tree = form->TreeViewPlaylists;
    QCOMPARE(tree->indentation(), 19);
    QVERIFY(tree->dragEnabled());
    QVERIFY(tree->editTriggers() & QAbstractItemView::SelectedClicked);
    QVERIFY(tree->editTriggers() & QAbstractItemView::EditKeyPressed);
    QCOMPARE(tree->PopupMenu(), form->PopupMenuTreeViewPlaylists);

    // The popup menus: the song list's "Add to play list" and "Delete"; the
    // tree's "New play list", "Rename" and "Delete", each with its key shown,
    // then after a separator the two exports.
    QCOMPARE(form->PopupMenuListView->actions(),
             QList<QAction*>({form->AddToPlaylist1->menuAction(), form->Delete1}));
    QCOMPARE(form->AddToPlaylist1->title(), QString("&Add to play list"));
    QCOMPARE(form->Delete1->objectName(), QString("Delete1"));
    QCOMPARE(form->Delete1->text(), QString("&Delete\tDel"));
    const QList<QAction*> treeActions = form->PopupMenuTreeViewPlaylists->actions();
    QCOMPARE(treeActions.size(), 6);
    QCOMPARE(treeActions.mid(0, 3), QList<QAction*>({form->NewPlaylist2, form->Rename2, form->Delete2}));
    QVERIFY(treeActions[3]->isSeparator());
    QCOMPARE(treeActions.mid(4), QList<QAction*>({form->Export2, form->ExportAll2}));
    QCOMPARE(form->NewPlaylist2->text(), QString("&New play list"));
    QCOMPARE(form->Rename2->text(), QString("&Rename\tF2"));
    QCOMPARE(form->Delete2->objectName(), QString("Delete2"));
    QCOMPARE(form->Delete2->text(), QString("&Delete\tDel"));

    // Pictures: three images and seven small images; 5 and 6 are the sort marks.
    QVERIFY(!form->Image1->pixmap().isNull());
    QVERIFY(!form->Image2->pixmap().isNull());
    QVERIFY(!form->ImageTrash->pixmap().isNull());
    QCOMPARE(form->Image1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form->Image2->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form->Label2->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(form->Label2->font().underline());
    QCOMPARE(form->Label2->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(form->SmallIconsImageList.size(), 7);
    for (const QIcon& icon : form->SmallIconsImageList) QVERIFY(!icon.pixmap(16, 16).isNull());
    list->SetColumnImage(2, 5);
    QCOMPARE(list->ColumnImage(2), 5);
    QVERIFY(!list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    list->SetColumnImage(2, -1);
    QCOMPARE(list->ColumnImage(2), -1);
    QVERIFY(list->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
}

void TestMain::columns_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("designWidth");
    const struct {
        const char* caption;
        int width;
    } rows[] = {{"ImageColumn", 0},
                {"File Name", 200},
                {"Title", 200},
                {"Artist", 100},
                {"Album", 38},
                {"Track", 38},
                {"Genre", 38},
                {"Length (Seconds)", 38},
                {"Year", 38},
                {"Bitrate (Kbit/sec)", 38},
                {"Sample Rate (Hz)", 38},
                {"File Size (K)", 38}};
    for (int i = 0; i < 12; ++i) QTest::addRow("%d", i) << i << rows[i].caption << rows[i].width;
}

void TestMain::columns() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(int, designWidth);
    TGuiTestEnv env;  // first run: no stored widths
    auto form = MakeForm();
    const QAbstractItemModel* model = form->ListView1->model();
    QCOMPARE(form->ListView1->columnCount(), 12);
    QCOMPARE(model->headerData(index, Qt::Horizontal).toString(), caption);
    if (index == 0) {
        // The picture column stays out of sight and names nothing.
        QCOMPARE(form->ListView1->ColumnWidth(index), 0);
        QVERIFY(model->headerData(index, Qt::Horizontal, Qt::ToolTipRole).isNull());
        return;
    }
    // At least the design width, and the whole caption shows (no "Lengtl").
    const int width = form->ListView1->ColumnWidth(index);
    QVERIFY(width >= designWidth);
    QVERIFY2(width > form->ListView1->header()->fontMetrics().horizontalAdvance(caption),
             qPrintable(caption));
    QCOMPARE(model->headerData(index, Qt::Horizontal, Qt::ToolTipRole).toString(), caption);
}

void TestMain::columnLimits() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    QHeaderView* header = form->ListView1->header();
    struct {
        int column;
        int asked;
        int expected;
    } cases[] = {
        {0, 40, 1},              // the hidden column is at most 1 wide
        {0, 0, 0},  {1, 2, 10},  // "File Name" at least 10
        {7, 0, 10},              // "Length (Seconds)" at least 10
        {8, 0, 0},               // "Year" has no lower limit
        {11, 3, 3}, {2, 600, 600},
    };
    for (const auto& c : cases) {
        // The header's own resize (as a drag does it) is held within the limits.
        header->resizeSection(c.column, c.asked);
        QCOMPARE(header->sectionSize(c.column), c.expected);
    }
}

// The controls of the bottom panel that show, each in the window's coordinates.
QList<QPair<QString, QRect>> ShownPanel1Controls(const TForm1& form) {
    QList<QPair<QString, QRect>> shown;
    for (QWidget* control : {static_cast<QWidget*>(form.ButtonRebuild), static_cast<QWidget*>(form.Label1),
                             static_cast<QWidget*>(form.EditDir), static_cast<QWidget*>(form.Image2),
                             static_cast<QWidget*>(form.Label2), static_cast<QWidget*>(form.Image1),
                             static_cast<QWidget*>(form.Panel4)}) {
        if (!control->isVisibleTo(&form)) continue;
        shown.append({control->objectName(), QRect(control->mapTo(&form, QPoint(0, 0)), control->size())});
    }
    return shown;
}

void TestMain::layoutAtEverySize_data() {
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<bool>("donation");
    QTest::newRow("below the minimum") << QSize(200, 150) << true;
    QTest::newRow("small") << QSize(640, 400) << true;
    QTest::newRow("small, no donation address") << QSize(640, 400) << false;
    QTest::newRow("1280x800") << QSize(1280, 760) << true;
    QTest::newRow("2560x1440") << QSize(2560, 1400) << true;
}

void TestMain::layoutAtEverySize() {
    QFETCH(QSize, asked);
    QFETCH(bool, donation);
    TGuiTestEnv env;
    if (donation) velmora::WriteRegString("Settings", "DonateUrl", "https://example.org/donate");
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    form->resize(asked);
    // Above its minimum the window takes the size asked; below it, it keeps the
    // room its controls need (the menu bar keeps its items on one line, a little
    // wider than the controls' minimum).
    if (asked.width() >= 800) {
        QTRY_COMPARE(form->size(), asked.expandedTo(form->minimumSizeHint()));
    } else {
        QTRY_VERIFY(form->width() >= form->minimumSizeHint().width() &&
                    form->width() <= qMax(asked.width(), 800) &&
                    form->height() == qMax(asked.height(), form->minimumSizeHint().height()));
    }
    QApplication::processEvents();

    // A sensible minimum: room for the list, the tree and the controls.
    QVERIFY(form->minimumSizeHint().width() >= 240 + 120);
    QVERIFY(form->minimumSizeHint().width() <= 800);
    QVERIFY(form->minimumSizeHint().height() <= 480);

    // Song list left, tree right, the controls below, the status bar last.
    const auto at = [&form](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
    QVERIFY(at(form->ListView1).right() < at(form->Panel2).left());
    QVERIFY(at(form->Splitter1).bottom() < at(form->Panel1).top());
    QVERIFY(at(form->Panel1).bottom() < at(form->StatusBar1).top());
    QVERIFY(form->rect().contains(at(form->StatusBar1)));

    // No control of the bottom panel overlaps another or leaves the panel.
    const auto controls = ShownPanel1Controls(*form);
    QCOMPARE(controls.size(), donation ? 7 : 5);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QVERIFY2(at(form->Panel1).contains(controls[i].second), qPrintable(controls[i].first));
        QVERIFY2(!controls[i].second.isEmpty(), qPrintable(controls[i].first));
        for (qsizetype k = i + 1; k < controls.size(); ++k)
            QVERIFY2(!controls[i].second.intersects(controls[k].second),
                     qPrintable(controls[i].first + " overlaps " + controls[k].first));
    }
    // The labels show their whole caption on one line or wrapped.
    QVERIFY(form->Label1->width() >= form->Label1->sizeHint().width());
    QVERIFY(form->EditDir->width() >= 100);
}

void TestMain::firstSizeFitsTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::newRow("1280x800") << QRect(0, 0, 1280, 770);
    QTest::newRow("1280x800 at scale 2") << QRect(0, 0, 640, 385);
    QTest::newRow("2560x1440") << QRect(0, 0, 2560, 1400);
    QTest::newRow("1024x600 with a left panel") << QRect(64, 0, 960, 600);
}

void TestMain::firstSizeFitsTheScreen() {
    QFETCH(QRect, available);
    TGuiTestEnv env;
    auto form = MakeForm();
    const QSize first = form->FirstSize(available);
    QVERIFY(first.width() <= available.width());
    QVERIFY(first.height() <= available.height());
    // Never the whole width, unless the controls need it.
    if (form->minimumSizeHint().width() < available.width()) QVERIFY(first.width() < available.width());
    if (available.width() >= 1280) QCOMPARE(first, QSize(960, 600));
}

void TestMain::geometryRemembered() {
    TGuiTestEnv env;
    QSize size(820, 530);
    QList<int> panes;
    {
        auto first = MakeForm();
        QVERIFY(ShowActive(*first));
        first->resize(size);
        QTRY_COMPARE(first->size(), size);
        first->Splitter1->setSizes({500, 300});
        panes = first->Splitter1->sizes();
    }
    auto second = MakeForm();
    QVERIFY(ShowActive(*second));
    QCOMPARE(second->size(), size);
    QCOMPARE(second->Splitter1->sizes(), panes);
}

void TestMain::donationLinkOnlyWithAddress_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("not a web page") << "file:///bin/sh" << false;
    QTest::newRow("web page") << "https://example.org/donate" << true;
}

void TestMain::donationLinkOnlyWithAddress() {
    QFETCH(QString, setting);
    QFETCH(bool, shown);
    TGuiTestEnv env;
    if (!setting.isNull()) velmora::WriteRegString("Settings", "DonateUrl", setting.toStdString());
    auto form = MakeForm();
    QCOMPARE(form->Image1->isVisibleTo(form.get()), shown);
    QCOMPARE(form->Label2->isVisibleTo(form.get()), shown);
}

void TestMain::statusPanelsFollowWidth() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    // No player: the disk usage panel shows nothing, and is as wide as that.
    QCOMPARE(form->StatusBar1->PanelText(1), QString());
    const int usage = form->StatusBar1->PanelWidth(1);
    QCOMPARE(usage, 20);
    for (int width : {692, 900, 500}) {
        form->resize(width, 429);
        QTRY_COMPARE(form->StatusBar1->width(), width);
        QCOMPARE(form->StatusBar1->PanelWidth(1), usage);
        QCOMPARE(form->StatusBar1->PanelWidth(0), width - usage);
        QCOMPARE(form->StatusBar1->Panel(0)->width(), width - usage);
    }
    // A panel number the bar does not have changes nothing.
    for (int panel : {-1, 2}) {
        form->SetPanelText(panel, "nowhere");
        QCOMPARE(form->StatusBar1->PanelWidth(1), usage);
        QCOMPARE(form->StatusBar1->PanelText(1), QString());
    }
}

void TestMain::longHintShownInPanel0() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    form->SetPanelText(0, "No audio directory found.  Velmora unplugged");

    QTest::mouseMove(form->ButtonRebuild, QPoint(5, 5));
    QTRY_COMPARE(Panel0(*form), QString("Click this if your Velmora is not seeing your files."));
    QTest::mouseMove(form->EditDir, QPoint(5, 5));
    QTRY_COMPARE(Panel0(*form), QString("The directory where your files are stored on your Velmora"));
    // Leaving the controls brings back what panel 0 said before.
    QTest::mouseMove(form->Panel1, velmora::test::EmptyPointOf(form->Panel1));
    QTRY_COMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));
}

// --- Status stack and busy cursor ---

void TestMain::statusStack() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));

    form->PushStatus("Updating MP3 player.");
    form->PushStatus("Adding file:a.mp3");
    QCOMPARE(Panel0(*form), QString("Adding file:a.mp3"));
    QCOMPARE(form->StatusStack.size(), size_t(2));
    form->PopStatus();
    QCOMPARE(Panel0(*form), QString("Updating MP3 player."));
    form->PopStatus();
    // The stack empty, panel 0 goes back to the last result or notice, which stays.
    QCOMPARE(form->ResultText(), QString("No audio directory found.  Velmora unplugged"));
    QCOMPARE(Panel0(*form), form->ResultText());
    QVERIFY(form->StatusStack.empty());

    // A text written straight into panel 0 stays until the next push or pop.
    form->SetPanelText(0, "No audio directory found.  Velmora unplugged");
    QCOMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));
    form->PushStatus("Searching for audio directory...");
    QCOMPARE(Panel0(*form), QString("Searching for audio directory..."));
    form->SetPanelText(0, "direct");
    form->PopStatus();
    QCOMPARE(Panel0(*form), form->ResultText());

    // Each push and pop repaints the status bar at once, without waiting for the event loop.
    QApplication::processEvents();
    TPaintCounter paints(form->StatusBar1);
    form->PushStatus("one");
    QVERIFY(paints.Count > 0);
    const int afterPush = paints.Count;
    form->PopStatus();
    QVERIFY(paints.Count > afterPush);
}

void TestMain::statusThrottledDuringWork() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    const int paintsBefore = form->StatusPaints;
    const int eventsBefore = form->EventsLetThrough;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    QElapsedTimer clock;
    clock.start();
    {
        velmora::TBusyGuard busy(*form);
        velmora::TStatusGuard status(*form, "Updating MP3 player.");
        // Several status changes and event checks per file, as a scan makes them.
        // The scan runs for at least 400 ms, so that events are due several times.
        const int files = 3000;
        for (int i = 1; i <= files; ++i) {
            velmora::TStatusGuard adding(*form, "Adding file:" + std::to_string(i) + ".mp3");
            form->ProcessPendingEvents();
            form->ProcessPendingEvents();
            form->ShowProgress(i, files);
            while (i == files / 2 && clock.elapsed() < 400) form->ProcessPendingEvents();
        }
        QVERIFY(ticks > 0);                                   // events ran during the scan
        QVERIFY(form->EventsLetThrough - eventsBefore >= 2);  // and more than once
        // What the bar shows catches up with the stack.
        QTRY_COMPARE(Panel0(*form), QString("Updating MP3 player."));
        QVERIFY(form->StatusBar1->ProgressShown());
        QCOMPARE(form->StatusBar1->ProgressBar()->text(), QString("3000 of 3000"));
    }
    const qint64 elapsed = clock.elapsed();
    // A few repaints per second, not several per file; events every 50 ms at most.
    QVERIFY2(form->StatusPaints - paintsBefore <= elapsed / 250 + 3,
             qPrintable(QString("%1 paints in %2 ms").arg(form->StatusPaints - paintsBefore).arg(elapsed)));
    QVERIFY2(form->EventsLetThrough - eventsBefore <= elapsed / 50 + 3,
             qPrintable(
                 QString("%1 event runs in %2 ms").arg(form->EventsLetThrough - eventsBefore).arg(elapsed)));
    // Work over: the progress goes and the last status shows at once: with the
    // stack empty, the result that stood before the work.
    QVERIFY(!form->StatusBar1->ProgressShown());
    QCOMPARE(Panel0(*form), form->ResultText());
}

void TestMain::cancelDuringWork_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

void TestMain::cancelDuringWork() {
    QFETCH(bool, escape);
    TGuiTestEnv env;
    env.MakePlayerDrive("D");
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    form->RefreshAllHook = [] {};
    QVERIFY(ShowActive(*form));
    QVERIFY(!form->FindAudioDirectory().empty());
    QVERIFY(form->ButtonRebuild->isEnabled());
    QVERIFY(!form->CancelRequested());
    {
        velmora::TBusyGuard busy(*form);
        QVERIFY(!form->ButtonRebuild->isEnabled());  // no second piece of work
        form->ShowProgress(1, 10);
        QTRY_VERIFY(form->StatusBar1->CancelButton()->isVisible());
        if (escape)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(form->StatusBar1->CancelButton(), Qt::LeftButton);
        QVERIFY(form->CancelRequested());
    }
    // The next piece of work starts without the request.
    QVERIFY(!form->CancelRequested());
    QVERIFY(form->ButtonRebuild->isEnabled());
    velmora::TBusyGuard again(*form);
    QVERIFY(!form->CancelRequested());
}

void TestMain::progressInWordsOfTheWork() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    velmora::TBusyGuard busy(*form);
    // A copy shows its songs and megabytes in the bar, with Cancel beside it.
    form->ShowProgressText(40, 120, "3 of 12 songs, 40 of 120 MB");
    QTRY_VERIFY(form->StatusBar1->ProgressShown());
    QTRY_COMPARE(form->StatusBar1->ProgressBar()->text(), QString("3 of 12 songs, 40 of 120 MB"));
    QCOMPARE(form->StatusBar1->ProgressBar()->value(), 40);
    QVERIFY(form->StatusBar1->CancelButton()->isVisible());
    // Work that counts files shows "done of total" again.
    form->ShowProgress(2, 10);
    QTRY_COMPARE(form->StatusBar1->ProgressBar()->text(), QString("2 of 10"));
}

void TestMain::popOnEmptyStackDoesNothing() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    form->SetPanelText(0, "left alone");
    QApplication::processEvents();

    TPaintCounter paints(form->StatusBar1);
    form->PopStatus();
    QCOMPARE(paints.Count, 0);
    QCOMPARE(Panel0(*form), QString("left alone"));
    QVERIFY(form->StatusStack.empty());
}

void TestMain::busyCursor() {
    TGuiTestEnv env;
    auto form = MakeForm();
    auto shape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    };
    QCOMPARE(shape(), -1);
    form->BeginBusy();
    form->BeginBusy();
    QCOMPARE(form->BusyCount, 2);
    QCOMPARE(shape(), int(Qt::WaitCursor));
    form->EndBusy();
    QCOMPARE(form->BusyCount, 1);
    QCOMPARE(shape(), int(Qt::WaitCursor));
    form->EndBusy();
    QCOMPARE(form->BusyCount, 0);
    QCOMPARE(shape(), -1);
    form->EndBusy();  // one too many: the count stays at 0 and nothing else is undone
    QCOMPARE(form->BusyCount, 0);
    QCOMPARE(shape(), -1);

    // An override cursor set by someone else survives our levels.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    form->BeginBusy();
    QCOMPARE(shape(), int(Qt::WaitCursor));
    form->EndBusy();
    QCOMPARE(shape(), int(Qt::CrossCursor));
    QGuiApplication::restoreOverrideCursor();
    QCOMPARE(shape(), -1);
}

void TestMain::guardsRestoreOnException() {
    TGuiTestEnv env;
    auto form = MakeForm();
    form->PushStatus("outer");
    try {
        velmora::TBusyGuard busy(*form);
        velmora::TWorkGuard work(*form);
        velmora::TStatusGuard status(*form, "inner");
        QCOMPARE(form->BusyCount, 1);
        QCOMPARE(form->WorkCount, 1);
        QTRY_COMPARE(Panel0(*form), QString("inner"));  // during work, at the next repaint
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(form->BusyCount, 0);
    QCOMPARE(form->WorkCount, 0);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(form->StatusStack.size(), size_t(1));
    QCOMPARE(Panel0(*form), QString("outer"));
}

// --- Settings ---

void TestMain::settingsPersistAcrossWindows() {
    TGuiTestEnv env;
    const QString saved = env.MakePlayerDrive("saved");
    {
        auto first = MakeForm();
        QCOMPARE(first->EditDir->text(), QString());  // first run
        first->ListView1->SetColumnWidth(2, 321);     // the user widened "Title"
        first->ListView1->SetColumnWidth(11, 77);
    }
    // Only the widths the user chose are stored; the others keep following the content.
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "2", -1), 321);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "11", -1), 77);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "1", -1), -1);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "0", -1), -1);

    velmora::WriteRegString("Settings", "Path", saved.toStdString());
    auto second = MakeForm();
    QCOMPARE(second->ListView1->ColumnWidth(2), 321);
    QCOMPARE(second->ListView1->ColumnWidth(11), 77);
    QCOMPARE(second->ListView1->ColumnWidth(3), second->ListView1->HeaderFitWidth(3));
    QCOMPARE(second->EditDir->text(), saved);

    // A saved path that no longer exists is still shown as it was.
    QDir(saved).removeRecursively();
    auto third = MakeForm();
    QCOMPARE(third->EditDir->text(), saved);
}

void TestMain::damagedColumnWidthsAreBounded() {
    TGuiTestEnv env;
    velmora::WriteRegInteger("ColWidths", "0", 500);      // the hidden column
    velmora::WriteRegInteger("ColWidths", "1", -40);      // below "File Name"'s minimum
    velmora::WriteRegInteger("ColWidths", "9", -40);      // no minimum: not below 0
    velmora::WriteRegInteger("ColWidths", "3", 2000000);  // absurd
    auto form = MakeForm();
    QCOMPARE(form->ListView1->ColumnWidth(0), 1);
    QCOMPARE(form->ListView1->ColumnWidth(1), 10);
    QCOMPARE(form->ListView1->ColumnWidth(9), 0);
    QCOMPARE(form->ListView1->ColumnWidth(3), 10000);
}

// --- Activation ---

void TestMain::firstActivationOnce() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QStringList calls;
    form->RefreshAllHook = [&] { calls << "RefreshAll"; };
    form->RefreshPlaylistsHook = [&] { calls << "RefreshPlaylists"; };

    QVERIFY(ShowActive(*form));
    QTRY_VERIFY(form->WasActivated);
    QCOMPARE(calls, QStringList({"RefreshAll", "RefreshPlaylists"}));

    // Switching to another window and back does not refresh again.
    QVERIFY(SwitchAwayAndBack(*form));
    form->FormActivate();
    QCOMPARE(calls.size(), 2);
}

void TestMain::nestedActivationRefreshesOnce() {
    TGuiTestEnv env;
    auto form = MakeForm();
    int refreshes = 0;
    bool activatedDuringRefresh = true;
    form->RefreshAllHook = [&] {
        ++refreshes;
        form->FormActivate();  // an activation while the refresh lets events run
        activatedDuringRefresh = form->WasActivated;
    };
    form->FormActivate();
    QCOMPARE(refreshes, 1);
    QVERIFY(!activatedDuringRefresh);  // set only once both refreshes have returned
    QVERIFY(form->WasActivated);
}

void TestMain::enterTakesFocusFromEditDir() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    form->EditDir->setFocus();
    QTRY_VERIFY(form->EditDir->hasFocus());

    QTest::keyClicks(form->EditDir, "/x");
    QVERIFY(form->EditDir->hasFocus());
    QCOMPARE(form->EditDir->text(), QString("/x"));
    QTest::keyClick(form->EditDir, Qt::Key_Return);
    QVERIFY(!form->EditDir->hasFocus());
    QVERIFY(form->focusWidget() != form->EditDir);
}

// --- Finding the player ---

void TestMain::typedDirectoryWins() {
    TGuiTestEnv env;
    env.MakePlayerDrive("D");
    env.SetDriveRoots({env.Path("D")});
    QDir().mkpath(env.Path("anywhere"));
    auto form = MakeForm();
    int refreshes = 0;
    form->RefreshAllHook = [&] { ++refreshes; };
    form->EditDir->setText(env.Path("anywhere"));
    form->SetPanelText(0, "before");

    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), env.Path("anywhere"));
    QCOMPARE(form->EditDir->text(), env.Path("anywhere"));
    QVERIFY(PlayerControlsEnabled(*form));
    QCOMPARE(Panel0(*form), QString("before"));  // no status text
    QVERIFY(form->StatusStack.empty());
    QVERIFY(!HasStoredPath());  // nothing saved
    QCOMPARE(refreshes, 0);
}

void TestMain::firstRootWithFolderWins() {
    TGuiTestEnv env;
    const QString onD = env.MakePlayerDrive("D");
    env.MakePlayerDrive("E");
    QDir().mkpath(env.Path("C"));
    // C is empty, D and E both hold the folder; D's root is given with a trailing "/".
    env.SetDriveRoots({env.Path("C"), env.Path("D") + "/", env.Path("E")});
    auto form = MakeForm();
    QStringList calls;
    form->RefreshAllHook = [&] {
        calls << "RefreshAll";
        // The refresh runs inside the search, with the search text still shown.
        QCOMPARE(Panel0(*form), QString("Searching for audio directory..."));
        QCOMPARE(form->FindAudioDirectory(), onD.toStdString());
    };
    form->RefreshPlaylistsHook = [&] { calls << "RefreshPlaylists"; };
    form->EditDir->setText(env.Path("unplugged/_system/media/audio"));  // stale
    form->PushStatus("outer");

    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), onD);
    QCOMPARE(form->EditDir->text(), onD);
    QCOMPARE(QString::fromStdString(velmora::ReadRegString("Settings", "Path", "")), onD);
    QVERIFY(PlayerControlsEnabled(*form));
    QCOMPARE(calls, QStringList({"RefreshAll", "RefreshPlaylists"}));
    QCOMPARE(form->StatusStack.size(), size_t(1));  // back at its depth
    QCOMPARE(Panel0(*form), QString("outer"));

    // Found once, the directory is simply used: no search, no second refresh.
    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), onD);
    QCOMPARE(calls.size(), 2);
}

void TestMain::fileNamedLikeFolderIgnored() {
    TGuiTestEnv env;
    env.MakeFile("D/_system/media/audio");  // a file, not a folder
    const QString onE = env.MakePlayerDrive("E");
    env.SetDriveRoots({env.Path("D"), env.Path("E")});
    auto form = MakeForm();
    form->RefreshAllHook = [] {};
    // The typed text names an existing file: treated as absent.
    form->EditDir->setText(env.Path("D/_system/media/audio"));

    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), onE);
    QCOMPARE(form->EditDir->text(), onE);
}

void TestMain::nothingFound() {
    TGuiTestEnv env;
    QDir().mkpath(env.Path("C/_system/media"));  // the tree stops short of "audio"
    env.SetDriveRoots({env.Path("C"), env.Path("missing")});
    auto form = MakeForm();
    int refreshes = 0;
    form->RefreshAllHook = [&] { ++refreshes; };
    const QString stale = env.Path("gone/_system/media/audio");
    form->EditDir->setText(stale);
    form->PushStatus("outer");

    QCOMPARE(form->FindAudioDirectory(), std::string());
    QCOMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));
    QCOMPARE(form->StatusStack.size(), size_t(1));
    QCOMPARE(form->StatusStack.back(), std::string("outer"));
    QVERIFY(!PlayerControlsEnabled(*form));
    QCOMPARE(form->EditDir->text(), stale);  // the stale text stays
    QVERIFY(!HasStoredPath());
    QCOMPARE(refreshes, 0);

    // Plugged in again: the next call finds it and enables the controls.
    const QString audio = env.MakePlayerDrive("missing");
    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), audio);
    QVERIFY(PlayerControlsEnabled(*form));
    QCOMPARE(refreshes, 1);
}

void TestMain::noSearchWhileTyping() {
    TGuiTestEnv env;
    env.MakePlayerDrive("D");
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    int refreshes = 0;
    form->RefreshAllHook = [&] { ++refreshes; };
    form->RefreshPlaylistsHook = [] {};
    QVERIFY(ShowActive(*form));
    refreshes = 0;
    form->EditDir->clear();
    form->EditDir->setFocus();
    QTRY_VERIFY(form->EditDir->hasFocus());
    QTest::keyClicks(form->EditDir, "/no/such/dir");

    for (int i = 0; i < 3; ++i) {
        QCOMPARE(form->FindAudioDirectory(), std::string());
        QCOMPARE(Panel0(*form), QString("User manually entering audio directory.  Directory not found."));
    }
    QCOMPARE(form->EditDir->text(), QString("/no/such/dir"));
    QVERIFY(!PlayerControlsEnabled(*form));
    QVERIFY(form->StatusStack.empty());
    QVERIFY(!HasStoredPath());
    QCOMPARE(refreshes, 0);

    // Enter takes the focus away; the typed text is checked, said to be no
    // folder and kept for correction: no search replaces it.
    QTest::keyClick(form->EditDir, Qt::Key_Return);
    QCOMPARE(Panel0(*form), QString("No such folder: /no/such/dir"));
    QCOMPARE(form->FindAudioDirectory(), std::string());
    QCOMPARE(form->EditDir->text(), QString("/no/such/dir"));
    QCOMPARE(refreshes, 0);
    // Emptied, the search runs again.
    form->EditDir->clear();
    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), env.Path("D/_system/media/audio"));
    QCOMPARE(refreshes, 1);
}

void TestMain::disabledControlsPassNoFocusToEditDir() {
    TGuiTestEnv env;
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    int refreshes = 0;
    form->RefreshAllHook = [&] { ++refreshes; };
    form->RefreshPlaylistsHook = [] {};
    QVERIFY(ShowActive(*form));
    form->ListView1->setFocus();
    QTRY_VERIFY(form->ListView1->hasFocus());

    // The player is missing: the list, the button and the tree are disabled, and
    // the focus they held must not land in EditDir, which would read as typing.
    QCOMPARE(form->FindAudioDirectory(), std::string());
    QVERIFY(!PlayerControlsEnabled(*form));
    QVERIFY(form->focusWidget() != form->EditDir);
    QCOMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));

    // Plugged in: the next call (the monitor's next tick) searches and finds it.
    const QString audio = env.MakePlayerDrive("D");
    refreshes = 0;
    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), audio);
    QVERIFY(PlayerControlsEnabled(*form));
    QCOMPARE(refreshes, 1);
}

void TestMain::focusGivenOnActivationIsNoTyping() {
    TGuiTestEnv env;
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    // The first activation's refresh asks for the directory, as the catalogue's does.
    form->RefreshAllHook = [&] { form->FindAudioDirectory(); };
    form->RefreshPlaylistsHook = [] {};
    QVERIFY(ShowActive(*form));
    QTest::qWait(50);
    QVERIFY(!PlayerControlsEnabled(*form));

    // The focus the window hands out on activation is no one typing a path, nor
    // after a switch to another window and back: the drives are searched.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(form->FindAudioDirectory(), std::string());
        QCOMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));
        QVERIFY(SwitchAwayAndBack(*form));
    }

    const QString audio = env.MakePlayerDrive("D");
    QCOMPARE(QString::fromStdString(form->FindAudioDirectory()), audio);
}

void TestMain::searchLetsEventsRun() {
    TGuiTestEnv env;
    env.SetDriveRoots({env.Path("A"), env.Path("B"), env.Path("C")});
    auto form = MakeForm();
    QStringList seen;
    // A posted event runs during the search, with the search text on show.
    QTimer::singleShot(0, form.get(), [&] { seen << Panel0(*form); });
    QCOMPARE(form->FindAudioDirectory(), std::string());
    QCOMPARE(seen, QStringList({"Searching for audio directory..."}));
}

void TestMain::searchStatusRestoredOnException() {
    TGuiTestEnv env;
    env.MakePlayerDrive("D");
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    form->RefreshAllHook = [] { throw std::runtime_error("refresh failed"); };
    form->PushStatus("outer");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, form->FindAudioDirectory());
    QCOMPARE(form->StatusStack.size(), size_t(1));
    QCOMPARE(Panel0(*form), QString("outer"));
}

void TestMain::monitorTickFindsPlayerWhenIdle() {
    TGuiTestEnv env;
    const QString audio = env.MakePlayerDrive("D");
    env.SetDriveRoots({env.Path("D")});
    auto form = MakeForm();
    form->RefreshAllHook = [] {};

    form->WorkCount = 1;  // work under way: the monitor keeps quiet
    form->TimerDirMonitorTimer();
    QCOMPARE(form->EditDir->text(), QString());
    form->WorkCount = 0;

    // The running timer finds the player on its own.
    form->TimerDirMonitor->start();
    QTRY_COMPARE_WITH_TIMEOUT(form->EditDir->text(), audio, 3000);
    QVERIFY(PlayerControlsEnabled(*form));
}

void TestMain::droppedFilesReachHandler() {
    TGuiTestEnv env;
    env.MakeFile("song one.mp3");
    auto form = MakeForm();
    std::vector<std::string> dropped;
    form->DropFilesHook = [&](const std::vector<std::string>& paths) { dropped = paths; };
    QVERIFY(ShowActive(*form));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(env.Path("song one.mp3")), QUrl("https://example.org/x.mp3")});
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The import runs once the drop is over.
    QVERIFY(dropped.empty());
    QTRY_COMPARE(dropped, std::vector<std::string>({env.StdPath("song one.mp3")}));
}

QTEST_MAIN(TestMain)
#include "test_main.moc"
