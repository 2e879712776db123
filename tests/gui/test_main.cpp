// The main window on the offscreen platform: its controls as the form gives
// them, the status stack and busy cursor, the settings kept between runs, the
// first activation, and finding the player's audio directory.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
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
    void formSettings();
    void columns_data();
    void columns();
    void columnLimits();
    void designPlaces();
    void statusPanelsFollowWidth();
    void longHintShownInPanel0();
    void statusStack();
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

void TestMain::controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("longHint");

    const QString songs = "Song list|Use SHIFT or CTRL to multi-select.  Right click for more options.";
    QTest::newRow("ListView1") << "ListView1"
                               << "" << songs << "Song list"
                               << "Use SHIFT or CTRL to multi-select.  Right click for more options.";
    const QString drag = "You can reorder, move and delete files by draging and dropping them.";
    QTest::newRow("Panel2") << "Panel2"
                            << ""
                            << "|Drag songs here to create playlists. " + drag << ""
                            << "Drag songs here to create playlists. " + drag;
    QTest::newRow("Panel3") << "Panel3"
                            << "Play Lists"
                            << "Drag songs here to create playlists.|" + drag
                            << "Drag songs here to create playlists." << drag;
    QTest::newRow("ButtonRebuild")
        << "ButtonRebuild"
        << "Rebuild database"
        << "Rebuilds the database from scratch|Click this if your Velmora is not seeing your files."
        << "Rebuilds the database from scratch"
        << "Click this if your Velmora is not seeing your files.";
    QTest::newRow("Label1") << "Label1"
                            << "Audio Directory:"
                            << ""
                            << ""
                            << "";
    const QString dirHint = "The directory where your files are stored on your Velmora";
    QTest::newRow("EditDir") << "EditDir"
                             << "" << dirHint << dirHint << dirHint;
    QTest::newRow("Image2") << "Image2"
                            << ""
                            << "Help"
                            << "Help"
                            << "Help";
    const QString donate = "Donate using credit card.  It's easy!  It's secure!";
    QTest::newRow("Image1") << "Image1"
                            << "" << donate << donate << donate;
    QTest::newRow("Label2") << "Label2"
                            << "If you find this program useful, please donate and support free software!"
                            << ""
                            << ""
                            << "";
    const QString trash = "Drag songs and play lists here to delete them.";
    QTest::newRow("ImageTrash") << "ImageTrash"
                                << "" << trash << trash << trash;
    QTest::newRow("Panel1") << "Panel1"
                            << ""
                            << ""
                            << ""
                            << "";
    QTest::newRow("Panel4") << "Panel4"
                            << ""
                            << ""
                            << ""
                            << "";
    QTest::newRow("Splitter1") << "Splitter1"
                               << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("TreeViewPlaylists") << "TreeViewPlaylists"
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    QTest::newRow("StatusBar1") << "StatusBar1"
                                << ""
                                << ""
                                << ""
                                << "";
}

void TestMain::controlTable() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, toolTip);
    QFETCH(QString, longHint);
    TGuiTestEnv env;
    auto form = MakeForm();

    auto* control = form->findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
    } else {
        QVERIFY(caption.isEmpty());
    }
    QCOMPARE(control->property("hint").toString(), hint);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->statusTip(), longHint);
}

void TestMain::formSettings() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("Velmora Veziz - by Corvanta"));
    QCOMPARE(form->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form->font().pointSize(), 8);
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    QVERIFY(form->acceptDrops());

    // Fields as created.
    QCOMPARE(form->WasActivated, false);
    QCOMPARE(form->WorkCount, 0);
    QCOMPARE(form->BusyCount, 0);
    QVERIFY(form->StatusStack.empty());
    QVERIFY(form->Catalogue->LastListing.empty());

    // The window takes the screen's width and keeps its design height.
    TForm1 fresh;
    QCOMPARE(fresh.width(), fresh.screen()->availableGeometry().width());
    QCOMPARE(fresh.height(), TForm1::DesignHeight);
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

    // The popup menus, one item each.
    QCOMPARE(form->PopupMenuListView->actions().size(), 1);
    QCOMPARE(form->Delete1->objectName(), QString("Delete1"));
    QCOMPARE(form->Delete1->text(), QString("&Delete"));
    QCOMPARE(form->PopupMenuTreeViewPlaylists->actions().size(), 1);
    QCOMPARE(form->Delete2->objectName(), QString("Delete2"));
    QCOMPARE(form->Delete2->text(), QString("&Delete"));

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
                {"Sample Rate (MHz)", 38},
                {"File Size (K)", 38}};
    for (int i = 0; i < 12; ++i) QTest::addRow("%d", i) << i << rows[i].caption << rows[i].width;
}

void TestMain::columns() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(int, designWidth);
    TGuiTestEnv env;  // first run: no settings, so the design widths hold
    auto form = MakeForm();
    QCOMPARE(form->ListView1->columnCount(), 12);
    QCOMPARE(form->ListView1->model()->headerData(index, Qt::Horizontal).toString(), caption);
    QCOMPARE(form->ListView1->ColumnWidth(index), designWidth);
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

void TestMain::designPlaces() {
    TGuiTestEnv env;
    auto form = MakeForm();
    form->resize(TForm1::DesignWidth, TForm1::DesignHeight);
    QVERIFY(ShowActive(*form));

    QCOMPARE(form->Panel1->height(), 79);
    QCOMPARE(form->Panel1->width(), TForm1::DesignWidth);
    QCOMPARE(form->Panel2->width(), 185);
    QCOMPARE(form->Splitter1->handleWidth(), 7);
    QCOMPARE(form->Panel3->height(), 20);
    QCOMPARE(form->Panel3->alignment(), Qt::AlignCenter);
    QVERIFY(form->Panel2->geometry().left() > form->ListView1->geometry().right());
    QVERIFY(form->StatusBar1->geometry().top() >= form->Panel1->mapTo(form.get(), QPoint(0, 79)).y());

    const struct {
        QWidget* widget;
        QRect place;
    } places[] = {
        {form->ButtonRebuild, {8, 8, 109, 25}}, {form->EditDir, {349, 12, 261, 21}},
        {form->Image2, {4, 36, 45, 37}},        {form->Image1, {564, 44, 113, 33}},
        {form->Panel4, {638, 4, 41, 36}},       {form->ImageTrash, {4, 4, 33, 27}},
    };
    for (const auto& p : places) QCOMPARE(p.widget->geometry(), p.place);

    // The two labels end where their neighbours begin and show their whole
    // text: a font wider than the design's makes them grow to the left.
    const struct {
        QLabel* label;
        QRect place;
    } labels[] = {{form->Label1, {268, 16, 75, 13}}, {form->Label2, {224, 52, 336, 13}}};
    for (const auto& l : labels) {
        const QRect at = l.label->geometry();
        QCOMPARE(at.right(), l.place.right());
        QCOMPARE(at.top(), l.place.top());
        QCOMPARE(at.height(), l.place.height());
        QCOMPARE(at.width(), qMax(l.place.width(), l.label->sizeHint().width()));
        QVERIFY(at.width() >= l.label->fontMetrics().horizontalAdvance(l.label->text()));
    }
    QVERIFY(form->Label1->geometry().right() < form->EditDir->geometry().left());
    QVERIFY(form->Label2->geometry().left() > form->Image2->geometry().right());

    // Wider: the edit stretches, the right-anchored controls move, the rest stays.
    form->resize(TForm1::DesignWidth + 100, TForm1::DesignHeight);
    QTRY_COMPARE(form->Panel1->width(), TForm1::DesignWidth + 100);
    QCOMPARE(form->ButtonRebuild->geometry(), QRect(8, 8, 109, 25));
    QCOMPARE(form->Label1->geometry().right(), 342);
    QCOMPARE(form->EditDir->geometry(), QRect(349, 12, 361, 21));
    QCOMPARE(form->Image1->geometry(), QRect(664, 44, 113, 33));
    QCOMPARE(form->Label2->geometry().right(), 659);
    QCOMPARE(form->Panel4->geometry(), QRect(738, 4, 41, 36));
    QCOMPARE(form->Panel2->width(), 185);  // the play list pane keeps its width
}

void TestMain::statusPanelsFollowWidth() {
    TGuiTestEnv env;
    auto form = MakeForm();
    QVERIFY(ShowActive(*form));
    for (int width : {TForm1::DesignWidth, 900, 500}) {
        form->resize(width, TForm1::DesignHeight);
        QTRY_COMPARE(form->StatusBar1->width(), width);
        QCOMPARE(form->StatusBar1->PanelWidth(1), 50);
        QCOMPARE(form->StatusBar1->PanelWidth(0), width - 50);
        QCOMPARE(form->StatusBar1->Panel(0)->width(), width - 50);
    }
    // A panel number the bar does not have changes nothing.
    for (int panel : {-1, 2}) {
        form->SetPanelText(panel, "nowhere");
        QCOMPARE(form->StatusBar1->PanelWidth(1), 50);
        QCOMPARE(form->StatusBar1->PanelText(1), QString("Disk usage"));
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
    QTest::mouseMove(form->Panel1, QPoint(200, 70));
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
    QCOMPARE(Panel0(*form), QString());
    QVERIFY(form->StatusStack.empty());

    // A text written straight into panel 0 stays until the next push or pop.
    form->SetPanelText(0, "No audio directory found.  Velmora unplugged");
    QCOMPARE(Panel0(*form), QString("No audio directory found.  Velmora unplugged"));
    form->PushStatus("Searching for audio directory...");
    QCOMPARE(Panel0(*form), QString("Searching for audio directory..."));
    form->SetPanelText(0, "direct");
    form->PopStatus();
    QCOMPARE(Panel0(*form), QString());

    // Each push and pop repaints the status bar at once, without waiting for the event loop.
    QApplication::processEvents();
    TPaintCounter paints(form->StatusBar1);
    form->PushStatus("one");
    QVERIFY(paints.Count > 0);
    const int afterPush = paints.Count;
    form->PopStatus();
    QVERIFY(paints.Count > afterPush);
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
        QCOMPARE(Panel0(*form), QString("inner"));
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
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "2", -1), 321);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "11", -1), 77);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "1", -1), 200);
    QCOMPARE(velmora::ReadRegInteger("ColWidths", "0", -1), 0);

    velmora::WriteRegString("Settings", "Path", saved.toStdString());
    auto second = MakeForm();
    QCOMPARE(second->ListView1->ColumnWidth(2), 321);
    QCOMPARE(second->ListView1->ColumnWidth(11), 77);
    QCOMPARE(second->ListView1->ColumnWidth(3), 100);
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
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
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

    // Enter takes the focus away; the next call checks the text and searches.
    QTest::keyClick(form->EditDir, Qt::Key_Return);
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
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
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
