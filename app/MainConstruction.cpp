// The main window's construction: the controls under their form names, their
// layout, menus, status bar and timers. The handlers they call are in Main.cpp
// and MainHandlers.cpp.
#include <QAction>
#include <QFileSystemWatcher>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "CapacityBar.h"
#include "Controls.h"
#include "Main.h"
#include "MainShared.h"
#include "PlayerEject.h"
#include "PlaylistTreeView.h"
#include "SongListProxy.h"
#include "SongListView.h"
#include "StatusBar.h"
#include "corvutil/CorvReg.h"

namespace velmora {

using form::kFirstWidth;
using form::kTimerIntervalMs;
using form::Q;

namespace {

// Starting width in pixels of the play list pane (Panel2) in the splitter. The song list gets
// kFirstWidth minus this width and the splitter handle's width, so the two panes and the handle
// together fill kFirstWidth.
constexpr int kPanel2Width = 185;
// Floors enforced with setMinimumWidth/setMinimumSize. Together with
// setChildrenCollapsible(false), they stop the splitter from squeezing either pane below these
// sizes.
constexpr int kPanel2MinWidth = 120;
constexpr int kListMinWidth = 240;
constexpr int kListMinHeight = 120;
constexpr int kEditDirMinWidth = 120;
// Both the handle width given to Splitter1 and the amount taken off the list's starting width.
// Changing it keeps the two in step.
constexpr int kSplitterWidth = 7;
// Widths handed to AddPanel for status panel 0 (the status stack and notices) and panel 1 (disk
// usage and the capacity bar).
constexpr int kStatusPanel0Width = 100;
constexpr int kStatusPanel1Width = 50;
// Changes the watcher reports in a burst (a folder of songs copied) are taken
// together, this long after the last.
constexpr int kFolderChangeDelayMs = 100;

// Loads a picture from the Qt resource tree by its base name, e.g. "trash" becomes
// ":/velmora/images/trash.png". A name with no such resource gives a null pixmap, which shows
// nothing.
QPixmap Picture(const char* name) {
    return QPixmap(QStringLiteral(":/velmora/images/%1.png").arg(name));
}

}  // namespace

// The order of the Create… calls matters. The lists must exist before CreatePopupMenus attaches
// menus to them. The status bar must exist before CreateTimers sets its cancel callback. Panel1's
// labels must exist before the clicks are connected. The splitter reads songListProxy_ and
// playlistModel_, so those models have to be made before this runs.
void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Velmora Veziz - by Corvanta"));
    // The window's background takes the button colour of the current palette.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    // The order is what positions in SmallIconsImageList mean: 0 song, 1 play list, 2 folder, 3
    // player, 4 database, 5 and 6 the sort marks. SortMarkImage hands out positions in this list,
    // so inserting or reordering entries shifts them.
    SmallIconsImageList = {QIcon(Picture("song")),     QIcon(Picture("playlist")), QIcon(Picture("folder")),
                           QIcon(Picture("player")),   QIcon(Picture("database")), QIcon(Picture("sort-up")),
                           QIcon(Picture("sort-down"))};

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // Top to bottom: notice bar, message bar, filter row, the lists, then Panel1. Only the
    // splitter gets a stretch factor, so it alone grows with the window.
    CreateNoticeBar(client);
    clientLayout->addWidget(NoticeBar);
    CreateMessageBar(client);
    clientLayout->addWidget(MessageBar);
    clientLayout->addWidget(CreateFilterRow(client));

    clientLayout->addWidget(CreateListsSplitter(client), 1);

    CreatePanel1(client);
    clientLayout->addWidget(Panel1);
    setCentralWidget(client);

    CreateStatusBar();
    // The ejector is made here even though no button uses it yet. A test can then replace Ejector
    // after construction.
    Ejector = MakePlayerEjector();

    CreatePopupMenus();

    CreateMenuBar();
    // The song list comes first in the focus chain, so that the window starts
    // with it: the filter box is reached with Ctrl+F or Tab from the lists.
    setTabOrder(TreeViewPlaylists, EditFilter);

    CreateTimers();

    // The donation text and its picture both open the donation page through the same handler.
    connect(Image1, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Label2, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Image2, &TClickLabel::Clicked, this, &TForm1::Image2Click);
    EditDir->installEventFilter(this);
    // QLineEdit emits editingFinished on Enter and when the field loses focus. Either way ends the
    // typing of a path.
    connect(EditDir, &QLineEdit::editingFinished, this, [this] { EditDirExit(); });
    // The form filters events of EditDir and Panel1 itself. The double click on Panel1 that writes
    // the dump arrives through eventFilter.
    Panel1->installEventFilter(this);
}

// The song list on the left and the play list pane on the right. Both views are built on models
// that must already exist, since their pointers are read here.
QWidget* TForm1::CreateListsSplitter(QWidget* parent) {
    Splitter1 = new QSplitter(Qt::Horizontal, parent);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);

    ListView1 = new TSongListView(songListProxy_.get(), Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->SetSmallImages(SmallIconsImageList);
    ListView1->setMinimumSize(kListMinWidth, kListMinHeight);
    // Only the logical column index is passed on, not the sizes. ColumnResized tells the user's
    // own widths from the window's fitting through fittingColumns_.
    connect(ListView1->header(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex) { ColumnResized(logicalIndex); });
    SetHint(ListView1, tr("Song list|Use SHIFT or CTRL to multi-select.  Right click for more options."));

    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(CreatePlaylistPane());
    // With stretch 1 against 0, a wider window gives all its extra width to the song list, and the
    // play list pane keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({kFirstWidth - kPanel2Width - kSplitterWidth, kPanel2Width});
    return Splitter1;
}

// Two panels. Panel 1 has a layout holding the capacity bar, which starts hidden, so the panel
// stays empty until the bar is shown.
void TForm1::CreateStatusBar() {
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel(kStatusPanel0Width);
    StatusBar1->AddPanel(kStatusPanel1Width, tr("Disk usage"));
    setStatusBar(StatusBar1);
    auto* capacityLayout = new QHBoxLayout(StatusBar1->Panel(1));
    capacityLayout->setContentsMargins(1, 1, 1, 1);
    CapacityBar = new TCapacityBar(StatusBar1->Panel(1));
    capacityLayout->addWidget(CapacityBar);
    CapacityBar->hide();
}

// Each view gets its own context menu. The play list tree's menu ends with the two export items
// below a separator.
void TForm1::CreatePopupMenus() {
    // The keys after a tab are shown, not bound: the views act on the keys
    // themselves (a bound shortcut would delete twice).
    PopupMenuListView = new QMenu(this);
    PopupMenuListView->setObjectName(QStringLiteral("PopupMenuListView"));
    AddToPlaylist1 = PopupMenuListView->addMenu(tr("&Add to play list"));
    AddToPlaylist1->setObjectName(QStringLiteral("AddToPlaylist1"));
    Delete1 = PopupMenuListView->addAction(tr("&Delete\tDel"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    ListView1->SetPopupMenu(PopupMenuListView);

    PopupMenuTreeViewPlaylists = new QMenu(this);
    PopupMenuTreeViewPlaylists->setObjectName(QStringLiteral("PopupMenuTreeViewPlaylists"));
    NewPlaylist2 = PopupMenuTreeViewPlaylists->addAction(tr("&New play list"));
    NewPlaylist2->setObjectName(QStringLiteral("NewPlaylist2"));
    Rename2 = PopupMenuTreeViewPlaylists->addAction(tr("&Rename\tF2"));
    Rename2->setObjectName(QStringLiteral("Rename2"));
    Delete2 = PopupMenuTreeViewPlaylists->addAction(tr("&Delete\tDel"));
    Delete2->setObjectName(QStringLiteral("Delete2"));
    PopupMenuTreeViewPlaylists->addSeparator();
    // tr() here looks up in the "velmora::TForm1" context, the same context the caption constants
    // were marked with through QT_TRANSLATE_NOOP, so their translations are found.
    Export2 = PopupMenuTreeViewPlaylists->addAction(tr(kExportPlaylistCaption));
    Export2->setObjectName(QStringLiteral("Export2"));
    ExportAll2 = PopupMenuTreeViewPlaylists->addAction(tr(kExportAllPlaylistsCaption));
    ExportAll2->setObjectName(QStringLiteral("ExportAll2"));
    TreeViewPlaylists->SetPopupMenu(PopupMenuTreeViewPlaylists);
}

// The status bar's repaint and cancel, the folder monitor's timer and watcher.
void TForm1::CreateTimers() {
    // Cancel from the status bar's button and from Esc both end in RequestCancel.
    StatusBar1->OnCancel = [this] { RequestCancel(); };
    // A single-shot timer, so repaint requests made before it fires lead to one PaintStatusNow
    // when it times out.
    statusFlush_ = new QTimer(this);
    statusFlush_->setSingleShot(true);
    connect(statusFlush_, &QTimer::timeout, this, [this] { PaintStatusNow(); });
    escapeCancels_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Disabled at first, so Esc reaches the focused widget as usual until the shortcut is turned
    // on.
    escapeCancels_->setEnabled(false);
    connect(escapeCancels_, &QShortcut::activated, this, [this] { RequestCancel(); });

    TimerDirMonitor = new QTimer(this);
    TimerDirMonitor->setObjectName(QStringLiteral("TimerDirMonitor"));
    TimerDirMonitor->setInterval(kTimerIntervalMs);
    connect(TimerDirMonitor, &QTimer::timeout, this, &TForm1::TimerDirMonitorTimer);
    // The monitor runs from construction on, at kTimerIntervalMs. The watcher below starts with no
    // paths.
    TimerDirMonitor->start();
    FolderWatcher = new QFileSystemWatcher(this);
    FolderWatcher->setObjectName(QStringLiteral("FolderWatcher"));
    connect(FolderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { FolderWatcherChange(); });
    folderChanged_ = new QTimer(this);
    folderChanged_->setSingleShot(true);
    folderChanged_->setInterval(kFolderChangeDelayMs);
    // The delayed run only happens while TimerDirMonitor is active. Stopping the timer therefore
    // silences the watcher's changes too.
    connect(folderChanged_, &QTimer::timeout, this, [this] {
        if (TimerDirMonitor->isActive()) TimerDirMonitorTimer();
    });
}

void TForm1::CreateNoticeBar(QWidget* parent) {
    // A problem with the player the user has to act on stays in sight here, with
    // the way out at hand, instead of in the status bar where the next status
    // text would cover it.
    NoticeBar = new QFrame(parent);
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
    // Tool tip colours set the bar apart from the window background and follow the platform theme.
    NoticeBar->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    NoticeBar->setAutoFillBackground(true);
    QPalette pale = NoticeBar->palette();
    pale.setColor(QPalette::Window, pale.color(QPalette::ToolTipBase));
    pale.setColor(QPalette::WindowText, pale.color(QPalette::ToolTipText));
    NoticeBar->setPalette(pale);
    auto* layout = new QHBoxLayout(NoticeBar);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* icon = new QLabel(NoticeBar);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    layout->addWidget(icon, 0, Qt::AlignTop);
    NoticeText = new QLabel(NoticeBar);
    NoticeText->setObjectName(QStringLiteral("NoticeText"));
    // Plain text, so a path holding '<' or '&' is shown as typed and not read as markup.
    NoticeText->setTextFormat(Qt::PlainText);
    NoticeText->setWordWrap(true);
    NoticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(NoticeText, 1);
    NoticeRebuild = new QPushButton(tr("Rebuild database"), NoticeBar);
    NoticeRebuild->setObjectName(QStringLiteral("NoticeRebuild"));
    layout->addWidget(NoticeRebuild, 0, Qt::AlignVCenter);
    // This button and ButtonRebuild both run ButtonRebuildClick.
    connect(NoticeRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
    NoticeBar->hide();
}

// Same look as the notice bar. A grid lays it out: row 0 holds icon, text, "Details" and close;
// row 1 holds the details, spanning columns 1 to 3 under the text.
void TForm1::CreateMessageBar(QWidget* parent) {
    MessageBar = new QFrame(parent);
    MessageBar->setObjectName(QStringLiteral("MessageBar"));
    MessageBar->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    MessageBar->setAutoFillBackground(true);
    QPalette pale = MessageBar->palette();
    pale.setColor(QPalette::Window, pale.color(QPalette::ToolTipBase));
    pale.setColor(QPalette::WindowText, pale.color(QPalette::ToolTipText));
    MessageBar->setPalette(pale);
    auto* layout = new QGridLayout(MessageBar);
    layout->setContentsMargins(6, 4, 6, 4);
    MessageIcon = new QLabel(MessageBar);
    MessageIcon->setObjectName(QStringLiteral("MessageIcon"));
    layout->addWidget(MessageIcon, 0, 0, Qt::AlignTop);
    MessageText = new QLabel(MessageBar);
    MessageText->setObjectName(QStringLiteral("MessageText"));
    // Rich text: whatever goes into MessageText is read as markup, so plain text with '<' must be
    // escaped before it is set.
    MessageText->setTextFormat(Qt::RichText);
    MessageText->setWordWrap(true);
    MessageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(MessageText, 0, 1);
    MessageDetailsButton = new QPushButton(tr("Details"), MessageBar);
    MessageDetailsButton->setObjectName(QStringLiteral("MessageDetailsButton"));
    // A checkable button: its toggled state shows or hides MessageDetails through the connection
    // below, and the details start hidden.
    MessageDetailsButton->setCheckable(true);
    layout->addWidget(MessageDetailsButton, 0, 2, Qt::AlignTop);
    MessageClose = new QPushButton(MessageBar);
    MessageClose->setObjectName(QStringLiteral("MessageClose"));
    MessageClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    MessageClose->setFlat(true);
    MessageClose->setToolTip(tr("Close this message"));
    MessageClose->setAccessibleName(tr("Close this message"));
    layout->addWidget(MessageClose, 0, 3, Qt::AlignTop);
    MessageDetails = new QLabel(MessageBar);
    MessageDetails->setObjectName(QStringLiteral("MessageDetails"));
    MessageDetails->setTextFormat(Qt::PlainText);
    MessageDetails->setWordWrap(true);
    MessageDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(MessageDetails, 1, 1, 1, 3);
    // Column 1, the text, takes the spare width, which keeps the buttons at the right edge.
    layout->setColumnStretch(1, 1);
    MessageDetails->hide();
    connect(MessageDetailsButton, &QPushButton::toggled, MessageDetails, &QWidget::setVisible);
    connect(MessageClose, &QPushButton::clicked, this, [this] { HideMessage(); });
    MessageBar->hide();
}

QWidget* TForm1::CreateFilterRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("FilterRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 3, 4, 3);
    EditFilter = new QLineEdit(row);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setClearButtonEnabled(true);
    EditFilter->setPlaceholderText(tr("Filter songs by title, artist, album or file name"));
    EditFilter->setAccessibleName(tr("Filter songs"));
    EditFilter->setToolTip(tr("Shows the songs whose title, artist, album or file name contain this text"));
    // Files dropped here are imported, as anywhere on the window.
    EditFilter->setAcceptDrops(false);
    connect(EditFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { EditFilterChange(text); });
    // The stretch and the filter box share the row 1 to 2. In a 600 pixel row, about 200 pixels
    // stay empty on the left and the box gets about 400, less the margins.
    layout->addStretch(1);
    layout->addWidget(EditFilter, 2);
    return row;
}

// The menu bar, with an item helper that names each action, sets its platform keys and connects
// its handler.
void TForm1::CreateMenuBar() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Each item is added to the window as well, so its keys work wherever the
    // focus is, the menu shown or not.
    const auto item = [this](QMenu* menu, const char* name, const QString& text, auto handler,
                             QKeySequence::StandardKey key = QKeySequence::UnknownKey) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // setShortcuts with a standard key gives the platform's bindings. There may be several, or
        // none where the platform has no such key.
        if (key != QKeySequence::UnknownKey) action->setShortcuts(key);
        addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    File1 = MainMenu1->addMenu(tr("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    RebuildDatabase1 =
        item(File1, "RebuildDatabase1", tr("&Rebuild database"), [this] { RebuildDatabase1Click(); });
    Refresh1 = item(
        File1, "Refresh1", tr("Re&fresh"), [this] { Refresh1Click(); }, QKeySequence::Refresh);
    File1->addSeparator();
    CopyToPlayer1 = item(
        File1, "CopyToPlayer1", tr("&Copy to player…"), [this] { CopyToPlayer1Click(); }, QKeySequence::Open);
    // The same handler as the tree menu's "Export all play lists…".
    ExportPlaylists1 =
        item(File1, "ExportPlaylists1", tr("&Export play lists…"), [this] { ExportAll2Click(); });
    // Play lists to export, or nothing to do.
    connect(File1, &QMenu::aboutToShow, this,
            [this] { ExportPlaylists1->setEnabled(Catalogue->Playlists.TopLevelCount() > 0); });
    File1->addSeparator();
    Eject1 = item(File1, "Eject1", tr("E&ject"), [this] { Eject1Click(); });
    File1->addSeparator();
    Quit1 = item(
        File1, "Quit1", tr("&Quit"), [this] { Quit1Click(); }, QKeySequence::Quit);

    Edit1 = MainMenu1->addMenu(tr("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The lists act on Del themselves as it is released; the key is shown, not bound.
    Delete3 = item(Edit1, "Delete3",
                   tr("&Delete") + QStringLiteral("\t") +
                       QKeySequence(QKeySequence::Delete).toString(QKeySequence::NativeText),
                   [this] { Delete3Click(); });
    // Ctrl+A and the other standard keys are bound on the window, so they work whichever control
    // has the focus.
    SelectAll1 = item(
        Edit1, "SelectAll1", tr("Select &all"), [this] { SelectAll1Click(); }, QKeySequence::SelectAll);
    Edit1->addSeparator();
    Find1 = item(
        Edit1, "Find1", tr("&Find"), [this] { Find1Click(); }, QKeySequence::Find);
    Edit1->addSeparator();
    Preferences1 = item(
        Edit1, "Preferences1", tr("&Preferences…"), [this] { Preferences1Click(); },
        QKeySequence::Preferences);

    Help1 = MainMenu1->addMenu(tr("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    // The same handler as the help picture Image2.
    HelpContents1 = item(
        Help1, "HelpContents1", tr("&Help"), [this] { Image2Click(); }, QKeySequence::HelpContents);
    About1 = item(Help1, "About1", tr("&About Velmora Veziz"), [this] { About1Click(); });
}

QWidget* TForm1::CreatePlaylistPane() {
    // Created without a parent. Adding it to Splitter1 in CreateListsSplitter makes the splitter
    // its parent and owner.
    Panel2 = new QFrame();
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setMinimumWidth(kPanel2MinWidth);
    SetHint(Panel2,
            tr("|Drag songs here to create playlists. You can reorder, move and delete files by draging "
               "and dropping them."));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    Panel3 = new QLabel(tr("Play Lists"), Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setAlignment(Qt::AlignCenter);
    // The header label stays four pixels taller than its text needs, so its raised frame does not
    // crowd the text.
    Panel3->setMinimumHeight(Panel3->sizeHint().height() + 4);
    SetHint(Panel3,
            tr("Drag songs here to create playlists.|You can reorder, move and delete files by draging "
               "and dropping them."));
    layout->addWidget(Panel3);

    TreeViewPlaylists = new TPlaylistTreeView(playlistModel_.get(), Panel2);
    TreeViewPlaylists->setObjectName(QStringLiteral("TreeViewPlaylists"));
    layout->addWidget(TreeViewPlaylists, 1);
    return Panel2;
}

// The bottom panel. Its fixed vertical size policy keeps it at the height its contents ask for,
// and the splitter above takes the rest of the height.
void TForm1::CreatePanel1(QWidget* parent) {
    Panel1 = new QFrame(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    ButtonRebuild = new QPushButton(tr("Rebuild database"), Panel1);
    ButtonRebuild->setObjectName(QStringLiteral("ButtonRebuild"));
    SetHint(ButtonRebuild,
            tr("Rebuilds the database from scratch|Click this if your Velmora is not seeing your files."));

    ButtonEject = new QPushButton(QIcon::fromTheme(QStringLiteral("media-eject")), tr("Eject"), Panel1);
    ButtonEject->setObjectName(QStringLiteral("ButtonEject"));
    SetHint(ButtonEject,
            tr("Eject the player|Unmounts the player and powers it off, so that it can be unplugged."));
    ButtonEject->setAccessibleName(tr("Eject the player"));
    // The same handler as File > Eject, so the refusal while work runs applies to both.
    connect(ButtonEject, &QPushButton::clicked, this, [this] { Eject1Click(); });

    Label1 = new QLabel(tr("Audio Directory:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));

    EditDir = new QLineEdit(Panel1);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    EditDir->setMinimumWidth(kEditDirMinWidth);
    // Files dropped on the window are imported wherever they land, this field included.
    EditDir->setAcceptDrops(false);
    SetHint(EditDir, tr("The directory where your files are stored on your Velmora"));
    Label1->setBuddy(EditDir);

    Image2 = new TClickLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(Picture("help"));
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setCursor(Qt::PointingHandCursor);
    SetHint(Image2, tr("Help"));
    Image2->setAccessibleName(tr("Help"));

    // These two must run before the grid below, because they create Label2, Image1 and Panel4,
    // which the grid places.
    CreateDonationLink();

    CreateTrash();

    // Two rows as the form has them: the rebuild button, the audio directory and
    // the trash above; help on the left and the donation link on the right below.
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addWidget(ButtonRebuild);
    buttons->addWidget(ButtonEject);
    grid->addLayout(buttons, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(Label1, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(EditDir, 0, 2);
    grid->addWidget(Panel4, 0, 3, Qt::AlignCenter);
    grid->addWidget(Image2, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The donation text spans columns 1 and 2 under the label and the path field. Column 2
    // stretches, so EditDir and the text get the spare width.
    grid->addWidget(Label2, 1, 1, 1, 2);
    grid->addWidget(Image1, 1, 3, Qt::AlignCenter);
    grid->setColumnStretch(2, 1);
}

// Label2 and Image1: the donation link and its picture.
void TForm1::CreateDonationLink() {
    // Both start visible; ShowDonationLink hides them when the settings give no usable web
    // address.
    Label2 = new TClickLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setText(tr("If you find this program useful, please donate and support free software!"));
    Label2->setTextFormat(Qt::PlainText);
    // Wrapped rather than cut when the window is narrow.
    Label2->setWordWrap(true);
    // Right aligned, next to its picture in column 3.
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont underlined = Label2->font();
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    // A link in the palette's link colour, so that it reads on a dark theme too.
    QPalette link = Label2->palette();
    link.setColor(QPalette::WindowText, link.color(QPalette::Link));
    Label2->setPalette(link);
    Label2->setCursor(Qt::PointingHandCursor);

    Image1 = new TClickLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Picture("donate"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    SetHint(Image1, tr("Donate using credit card.  It's easy!  It's secure!"));
    Image1->setAccessibleName(tr("Donate"));
}

// Panel4 with ImageTrash, the drop target that deletes.
void TForm1::CreateTrash() {
    // A raised frame around the trash picture. Its 3 pixel margins match the 6 pixels added to the
    // picture's size below.
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* trashLayout = new QHBoxLayout(Panel4);
    trashLayout->setContentsMargins(3, 3, 3, 3);
    ImageTrash = new TDropLabel(Panel4);
    ImageTrash->setObjectName(QStringLiteral("ImageTrash"));
    ImageTrash->setPixmap(Picture("trash"));
    ImageTrash->setAlignment(Qt::AlignCenter);
    // deviceIndependentSize divides out the pixel ratio, so a 64 by 64 picture at ratio 2 counts
    // as 32 by 32, and the label's minimum becomes 38 by 38.
    ImageTrash->setMinimumSize(ImageTrash->pixmap().deviceIndependentSize().toSize() + QSize(6, 6));
    SetHint(ImageTrash, tr("Drag songs and play lists here to delete them."));
    ImageTrash->setAccessibleName(tr("Trash"));
    trashLayout->addWidget(ImageTrash);
}

// Visibility follows DonationUrl alone. The setting is read afresh on each call.
void TForm1::ShowDonationLink() {
    // The picture and the link promise a donation page; without an address to
    // open they would do nothing, so they are not shown.
    const bool shown = !DonationUrl().isEmpty();
    Image1->setVisible(shown);
    Label2->setVisible(shown);
}

QUrl TForm1::DonationUrl() {
    // Only a web address is opened: the setting is text, and handing any other
    // kind of address to the desktop could start a program.
    const QString address = Q(ReadRegString("Settings", "DonateUrl", "")).trimmed();
    if (address.isEmpty()) return {};
    // StrictMode makes a malformed address invalid instead of repaired. The scheme is compared in
    // lower case, so "HTTPS" passes, while a file: or mailto: address gives an empty QUrl.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return {};
    return url;
}

}  // namespace velmora
