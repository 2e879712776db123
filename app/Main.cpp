#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <string_view>

#include "Application.h"
#include "CapacityBar.h"
#include "Controls.h"
#include "DragPayload.h"
#include "HelpLauncher.h"
#include "OutcomeMessage.h"
#include "PlayerEject.h"
#include "PlaylistItemModel.h"
#include "PlaylistTreeView.h"
#include "PreferencesDialog.h"
#include "SongListItemModel.h"
#include "SongListProxy.h"
#include "SongListView.h"
#include "StatusBar.h"
#include "WorkOutcomeText.h"
#include "core/PlayerDatabase.h"
#include "core/PlayerFolder.h"
#include "core/PlayerNames.h"
#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlRunner.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"
#include "platform/System.h"

// The window's pictures live in a static library; their registration has to
// be pulled in by name, outside any namespace.
static void InitWindowResources() {
    Q_INIT_RESOURCE(app);
}

namespace velmora {

namespace {

constexpr int kPanel2Width = 185;
constexpr int kPanel2MinWidth = 120;
constexpr int kListMinWidth = 240;
constexpr int kListMinHeight = 120;
constexpr int kEditDirMinWidth = 120;
// The first size a window asks for, in device-independent pixels, when the
// screen has room for it; a smaller screen gets nine tenths of its available area.
constexpr int kFirstWidth = 960;
constexpr int kFirstHeight = 600;
constexpr int kSplitterWidth = 7;
constexpr int kStatusPanel0Width = 100;
constexpr int kStatusPanel1Width = 50;
constexpr int kTimerIntervalMs = 1000;
// While the song folder is watched the timer is the fallback: it reaps the help
// viewer and lets the monitor's sweep find a tag edited in place (sixty ticks).
constexpr int kWatchedTimerIntervalMs = 5000;
// Changes the watcher reports in a burst (a folder of songs copied) are taken
// together, this long after the last.
constexpr int kFolderChangeDelayMs = 100;
// During long work the status bar repaints at most this often, and pending
// events run at most this often.
constexpr qint64 kStatusRepaintMs = 250;
constexpr qint64 kEventsIntervalMs = 50;
// A stored column width beyond this is taken for damage, not a choice.
constexpr int kLargestColumnWidth = 10000;

const char* const kSearchingText = QT_TRANSLATE_NOOP("velmora::TForm1", "Searching for audio directory...");
const char* const kTypingText =
    QT_TRANSLATE_NOOP("velmora::TForm1", "User manually entering audio directory.  Directory not found.");
const char* const kNotFoundText =
    QT_TRANSLATE_NOOP("velmora::TForm1", "No audio directory found.  Velmora unplugged");

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The texts the catalogue shows through the window services, listed here for
// the translation catalogue; a text that starts with one of them is shown with
// that part translated.
constexpr const char* kCatalogueTexts[] = {
    QT_TRANSLATE_NOOP("Catalogue", "Rebuilding Velmora Database."),
    QT_TRANSLATE_NOOP("Catalogue", "Updating MP3 player."),
    QT_TRANSLATE_NOOP("Catalogue", "Adding file:"),
    QT_TRANSLATE_NOOP("Catalogue", "Refreshing playlists"),
    QT_TRANSLATE_NOOP("Catalogue", "Copying file "),
    QT_TRANSLATE_NOOP("Catalogue", "importing play list "),
    QT_TRANSLATE_NOOP("Catalogue", "No audio directory found.  Nothing was copied."),
};
static_assert(std::string_view(kCatalogueTexts[0]) == kRebuildStatus &&
                  std::string_view(kCatalogueTexts[1]) == kRefreshStatus &&
                  std::string_view(kCatalogueTexts[2]) == kAddingFileStatus &&
                  std::string_view(kCatalogueTexts[3]) == kRefreshPlaylistsStatus &&
                  std::string_view(kCatalogueTexts[4]) == kCopyingFileStatus &&
                  std::string_view(kCatalogueTexts[5]) == kImportingPlaylistStatus &&
                  std::string_view(kCatalogueTexts[6]) == kDropWithoutPlayerText,
              "the catalogue's texts as the translation catalogue lists them");

QString ShownText(const std::string& text) {
    for (const char* known : kCatalogueTexts) {
        const std::string_view prefix(known);
        if (text.compare(0, prefix.size(), prefix) == 0)
            return QCoreApplication::translate("Catalogue", known) + Q(text.substr(prefix.size()));
    }
    return Q(text);
}

QPixmap Picture(const char* name) {
    return QPixmap(QStringLiteral(":/velmora/images/%1.png").arg(name));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    InitWindowResources();
    // English plural forms ("1 song") come from a catalogue as well.
    InstallTranslations();
    Catalogue = std::make_unique<TCatalogue>(*this);
    songListModel_ = std::make_unique<TSongListItemModel>(Catalogue->SongList);
    songListProxy_ = std::make_unique<TSongListProxy>(songListModel_.get());
    songListProxy_->Compare = [this](size_t a, size_t b) { return ListView1Compare(a, b); };
    playlistModel_ = std::make_unique<TPlaylistItemModel>(Catalogue->Playlists);
    CreateControls();
    BindCatalogue();
    FormCreate();
}

TForm1::~TForm1() {
    // Closing hands the focus around: EditDir losing it must not check a path
    // on a window half taken down.
    disconnect(EditDir, nullptr, this, nullptr);
    FormDestroy();
    if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
}

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Velmora Veziz - by Corvanta"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    SmallIconsImageList = {QIcon(Picture("song")),     QIcon(Picture("playlist")), QIcon(Picture("folder")),
                           QIcon(Picture("player")),   QIcon(Picture("database")), QIcon(Picture("sort-up")),
                           QIcon(Picture("sort-down"))};

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    CreateNoticeBar(client);
    clientLayout->addWidget(NoticeBar);
    CreateMessageBar(client);
    clientLayout->addWidget(MessageBar);
    clientLayout->addWidget(CreateFilterRow(client));

    Splitter1 = new QSplitter(Qt::Horizontal, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);

    ListView1 = new TSongListView(songListProxy_.get(), Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->SetSmallImages(SmallIconsImageList);
    ListView1->setMinimumSize(kListMinWidth, kListMinHeight);
    connect(ListView1->header(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex) { ColumnResized(logicalIndex); });
    SetHint(ListView1, tr("Song list|Use SHIFT or CTRL to multi-select.  Right click for more options."));

    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(CreatePlaylistPane());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({kFirstWidth - kPanel2Width - kSplitterWidth, kPanel2Width});
    clientLayout->addWidget(Splitter1, 1);

    CreatePanel1(client);
    clientLayout->addWidget(Panel1);
    setCentralWidget(client);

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
    Ejector = MakePlayerEjector();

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
    Export2 = PopupMenuTreeViewPlaylists->addAction(tr(kExportPlaylistCaption));
    Export2->setObjectName(QStringLiteral("Export2"));
    ExportAll2 = PopupMenuTreeViewPlaylists->addAction(tr(kExportAllPlaylistsCaption));
    ExportAll2->setObjectName(QStringLiteral("ExportAll2"));
    TreeViewPlaylists->SetPopupMenu(PopupMenuTreeViewPlaylists);

    CreateMenuBar();
    // The song list comes first in the focus chain, so that the window starts
    // with it: the filter box is reached with Ctrl+F or Tab from the lists.
    setTabOrder(TreeViewPlaylists, EditFilter);

    StatusBar1->OnCancel = [this] { RequestCancel(); };
    statusFlush_ = new QTimer(this);
    statusFlush_->setSingleShot(true);
    connect(statusFlush_, &QTimer::timeout, this, [this] { PaintStatusNow(); });
    escapeCancels_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeCancels_->setEnabled(false);
    connect(escapeCancels_, &QShortcut::activated, this, [this] { RequestCancel(); });

    TimerDirMonitor = new QTimer(this);
    TimerDirMonitor->setObjectName(QStringLiteral("TimerDirMonitor"));
    TimerDirMonitor->setInterval(kTimerIntervalMs);
    connect(TimerDirMonitor, &QTimer::timeout, this, &TForm1::TimerDirMonitorTimer);
    TimerDirMonitor->start();
    FolderWatcher = new QFileSystemWatcher(this);
    FolderWatcher->setObjectName(QStringLiteral("FolderWatcher"));
    connect(FolderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { FolderWatcherChange(); });
    folderChanged_ = new QTimer(this);
    folderChanged_->setSingleShot(true);
    folderChanged_->setInterval(kFolderChangeDelayMs);
    connect(folderChanged_, &QTimer::timeout, this, [this] {
        if (TimerDirMonitor->isActive()) TimerDirMonitorTimer();
    });

    connect(Image1, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Label2, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Image2, &TClickLabel::Clicked, this, &TForm1::Image2Click);
    EditDir->installEventFilter(this);
    connect(EditDir, &QLineEdit::editingFinished, this, [this] { EditDirExit(); });
    Panel1->installEventFilter(this);
}

void TForm1::CreateNoticeBar(QWidget* parent) {
    // A problem with the player the user has to act on stays in sight here, with
    // the way out at hand, instead of in the status bar where the next status
    // text would cover it.
    NoticeBar = new QFrame(parent);
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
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
    NoticeText->setTextFormat(Qt::PlainText);
    NoticeText->setWordWrap(true);
    NoticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(NoticeText, 1);
    NoticeRebuild = new QPushButton(tr("Rebuild database"), NoticeBar);
    NoticeRebuild->setObjectName(QStringLiteral("NoticeRebuild"));
    layout->addWidget(NoticeRebuild, 0, Qt::AlignVCenter);
    connect(NoticeRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
    NoticeBar->hide();
}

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
    MessageText->setTextFormat(Qt::RichText);
    MessageText->setWordWrap(true);
    MessageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(MessageText, 0, 1);
    MessageDetailsButton = new QPushButton(tr("Details"), MessageBar);
    MessageDetailsButton->setObjectName(QStringLiteral("MessageDetailsButton"));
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
    layout->setColumnStretch(1, 1);
    MessageDetails->hide();
    connect(MessageDetailsButton, &QPushButton::toggled, MessageDetails, &QWidget::setVisible);
    connect(MessageClose, &QPushButton::clicked, this, [this] { HideMessage(); });
    MessageBar->hide();
}

void TForm1::ShowMessage(const QString& headline, const QString& cause, const QString& details,
                         bool failure) {
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QIcon icon =
        style()->standardIcon(failure ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation);
    MessageIcon->setPixmap(icon.pixmap(iconSize, iconSize));
    MessageIcon->setAccessibleName(failure ? tr("Failure") : tr("Information"));
    QString text = QStringLiteral("<b>%1</b>").arg(headline.toHtmlEscaped());
    if (!cause.isEmpty())
        text +=
            QStringLiteral("<br>") + cause.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    MessageText->setText(text);
    MessageDetails->setText(details);
    MessageDetailsButton->setChecked(false);
    MessageDetailsButton->setVisible(!details.isEmpty());
    MessageDetails->hide();
    MessageBar->show();
}

void TForm1::HideMessage() {
    MessageBar->hide();
    MessageText->clear();
    MessageDetails->clear();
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
    layout->addStretch(1);
    layout->addWidget(EditFilter, 2);
    return row;
}

void TForm1::CreateMenuBar() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Each item is added to the window as well, so its keys work wherever the
    // focus is, the menu shown or not.
    const auto item = [this](QMenu* menu, const char* name, const QString& text, auto handler,
                             QKeySequence::StandardKey key = QKeySequence::UnknownKey) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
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
    HelpContents1 = item(
        Help1, "HelpContents1", tr("&Help"), [this] { Image2Click(); }, QKeySequence::HelpContents);
    About1 = item(Help1, "About1", tr("&About Velmora Veziz"), [this] { About1Click(); });
}

void TForm1::ShowPlayerProblem(const QString& text, bool offerRebuild) {
    NoticeText->setText(text);
    NoticeRebuild->setVisible(offerRebuild);
    NoticeBar->show();
}

void TForm1::HidePlayerProblem() {
    NoticeBar->hide();
    NoticeText->clear();
}

QWidget* TForm1::CreatePlaylistPane() {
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

    Label2 = new TClickLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setText(tr("If you find this program useful, please donate and support free software!"));
    Label2->setTextFormat(Qt::PlainText);
    // Wrapped rather than cut when the window is narrow.
    Label2->setWordWrap(true);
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

    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* trashLayout = new QHBoxLayout(Panel4);
    trashLayout->setContentsMargins(3, 3, 3, 3);
    ImageTrash = new TDropLabel(Panel4);
    ImageTrash->setObjectName(QStringLiteral("ImageTrash"));
    ImageTrash->setPixmap(Picture("trash"));
    ImageTrash->setAlignment(Qt::AlignCenter);
    ImageTrash->setMinimumSize(ImageTrash->pixmap().deviceIndependentSize().toSize() + QSize(6, 6));
    SetHint(ImageTrash, tr("Drag songs and play lists here to delete them."));
    ImageTrash->setAccessibleName(tr("Trash"));
    trashLayout->addWidget(ImageTrash);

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
    grid->addWidget(Label2, 1, 1, 1, 2);
    grid->addWidget(Image1, 1, 3, Qt::AlignCenter);
    grid->setColumnStretch(2, 1);
}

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
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return {};
    return url;
}

// --- Handlers ---

void TForm1::FormCreate() {
    BusyCount = 0;
    setAcceptDrops(true);
    EditDir->setText(Q(ReadRegString("Settings", "Path", "")));
    // A width stored for a column is the user's choice and wins; the others
    // follow the content (FitColumnsToContent) until the user sizes them.
    for (int i = 0; i < ListView1->columnCount(); ++i) {
        int32_t width = 0;
        const bool stored = TryReadRegInteger("ColWidths", std::to_string(i), width);
        TColumnsFitting fitting(*this);
        if (stored) {
            ListView1->SetColumnWidth(i, qBound(0, width, kLargestColumnWidth));
        } else {
            ListView1->SetColumnWidth(i, ListView1->HeaderFitWidth(i));
        }
        columnChosen_[i] = stored;
    }
    StatusStack.clear();
    ShowDonationLink();
    RestoreWindowGeometry();
    WasActivated = false;
    WorkCount = 0;
}

QSize TForm1::FirstSize(const QRect& available) const {
    const QSize wanted(kFirstWidth, kFirstHeight);
    const QSize room = available.size() * 9 / 10;
    // Never below what the controls need, never beyond the screen.
    return wanted.boundedTo(room).expandedTo(minimumSizeHint()).boundedTo(available.size());
}

void TForm1::RestoreWindowGeometry() {
    std::string geometry;
    if (TryReadRegString("Settings", "WindowGeometry", geometry) &&
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)))) {
        centred_ = true;  // the user's place, not the centre
    } else if (const QScreen* shown = screen()) {
        resize(FirstSize(shown->availableGeometry()));
    } else {
        resize(kFirstWidth, kFirstHeight);
    }
    std::string splitter;
    if (TryReadRegString("Settings", "SplitterState", splitter))
        Splitter1->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(splitter)));
}

void TForm1::FitColumnsToContent() {
    TColumnsFitting fitting(*this);
    for (int i = 0; i < ListView1->columnCount(); ++i)
        if (!columnChosen_[i]) ListView1->FitColumnToContent(i);
}

void TForm1::ColumnResized(int column) {
    if (fittingColumns_ == 0 && column >= 0 && column < TSongListView::ColumnCount)
        columnChosen_[column] = true;
}

void TForm1::FormActivate() {
    // A refresh lets events run, and with them another activation; the first
    // activation's refresh still runs only once.
    if (activating_) return;
    if (!WasActivated) {
        activating_ = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{activating_};
        RefreshAll(this);
        RefreshPlaylists();
    }
    WasActivated = true;
}

void TForm1::FormResize() {
    int others = 0;
    for (int i = 1; i < StatusBar1->PanelCount(); ++i) others += StatusBar1->PanelWidth(i);
    StatusBar1->SetPanelWidth(0, StatusBar1->width() - others);
}

void TForm1::FormDestroy() {
    for (int i = 0; i < ListView1->columnCount(); ++i)
        if (columnChosen_[i]) WriteRegInteger("ColWidths", std::to_string(i), ListView1->ColumnWidth(i));
    WriteRegString("Settings", "WindowGeometry", saveGeometry().toBase64().toStdString());
    WriteRegString("Settings", "SplitterState", Splitter1->saveState().toBase64().toStdString());
    StatusStack.clear();
}

void TForm1::EditDirKeyPress(QChar key) {
    if (key == QChar(13)) EditDir->clearFocus();
}

void TForm1::EditDirExit() {
    // A path the user has just typed is checked now: another player loads at
    // once, and a path that is no folder says so while the text is still there.
    if (EditDir->isModified()) FindAudioDirectory();
}

void TForm1::Image1Click() {
    const QUrl url = DonationUrl();
    if (!url.isEmpty()) QDesktopServices::openUrl(url);
}

void TForm1::Image2Click() {
    std::string errorText;
#ifndef _WIN32
    // The pages open in the desktop's web browser, unless the settings name a
    // viewer of the user's choice.
    if (ReadRegString("Settings", "HelpViewer", "").find_first_not_of(" \t") == std::string::npos) {
        const std::string page = HelpFilePath();
        if (!platform::FileExists(page))
            errorText = HelpText(kHelpFileNotFoundText) + page;
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(page))))
            errorText =
                tr("No program to show web pages was found. The help is at %1").arg(Q(page)).toStdString();
        if (!errorText.empty())
            QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
        return;
    }
#endif
    ShowHelpFile(HelpFilePath(), "", true, errorText);
    if (errorText.empty()) return;
    // Saying what to install is more use than saying what is missing.
    if (errorText == HelpText(kHelpNotInstalledText)) errorText += "\n\n" + HelpViewerInstallHint();
    QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
}

std::vector<std::string> TForm1::HelpFolders() {
    const std::string program = platform::ProgramFolder();
#ifdef _WIN32
    return {program};
#else
    return {program + "/help", program + "/../share/velmora-veziz/help"};
#endif
}

std::string TForm1::HelpFilePath() {
    const std::vector<std::string> folders = HelpFolders();
    for (const std::string& folder : folders) {
        const std::string page = folder + platform::PathSeparator + HelpFileName;
        if (platform::FileExists(page)) return page;
    }
    return folders.front() + platform::PathSeparator + HelpFileName;
}

void TForm1::TimerDirMonitorTimer() {
    // A help viewer the user closed is reaped here, not left until the program ends.
    HelpViewerProcessId();
    if (reloadPending_) ReloadPlayer();
    if (TimerDirMonitorHook) {
        TimerDirMonitorHook();
        return;
    }
    Catalogue->PollAudioDirectory();
    FollowShownFolder();
}

void TForm1::FolderWatcherChange() {
    // A stopped monitor stays stopped; the watcher only hastens its tick.
    if (TimerDirMonitor->isActive()) folderChanged_->start();
}

void TForm1::FollowShownFolder() {
    const QString folder = WatchSongFolder ? Q(shownAudioDir_) : QString();
    const QStringList watched = FolderWatcher->directories();
    if (watched.size() != (folder.isEmpty() ? 0 : 1) || (!folder.isEmpty() && watched.front() != folder)) {
        if (!watched.isEmpty()) FolderWatcher->removePaths(watched);
        // addPath fails where the file system sends no notifications: the timer stays each second.
        if (!folder.isEmpty()) FolderWatcher->addPath(folder);
    }
    // A file still growing is looked at again each second: the folder does not
    // change while a file in it is written.
    const bool watching = !FolderWatcher->directories().isEmpty();
    const int interval = watching && !Catalogue->MonitorWaitsForFiles() && !reloadPending_
                             ? kWatchedTimerIntervalMs
                             : kTimerIntervalMs;
    // A stopped timer stays stopped.
    if (TimerDirMonitor->interval() != interval) TimerDirMonitor->setInterval(interval);
}

void TForm1::WMDropFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist) {
    if (DropFilesHook) {
        DropFilesHook(paths);
        return;
    }
    // The tree may have been rebuilt since the drop: the catalogue checks the play list.
    ShowWorkOutcome(Catalogue->ImportDroppedPaths(paths, playlist));
}

void TForm1::RefreshAll(QObject* /*sender*/) {
    // The lists are about to show the player in EditDir: that one is shown.
    TLoadingPlayer loading(*this);
    AdoptShownPlayer();
    if (RefreshAllHook) {
        RefreshAllHook();
        return;
    }
    const TWorkOutcome outcome = Catalogue->RefreshAll();
    FitColumnsToContent();
    ShowWorkOutcome(outcome);
    ShowDatabaseState();
    FollowShownFolder();
}

void TForm1::AdoptShownPlayer() {
    const std::string dir = EditDir->text().toStdString();
    if (!dir.empty() && platform::DirectoryExists(dir)) shownAudioDir_ = dir;
    FollowShownFolder();
}

void TForm1::ShowDatabaseState() {
    if (shownAudioDir_.empty() || !platform::DirectoryExists(shownAudioDir_)) return;
    const TPlayerDatabaseCheck check = CheckPlayerDatabase(Catalogue->Runner, shownAudioDir_);
    switch (check.State) {
        case TPlayerDatabaseState::Ready:
        case TPlayerDatabaseState::InUse:
            // In use is not damaged: the work's own result says it was not started.
            HidePlayerProblem();
            break;
        case TPlayerDatabaseState::Missing:
            ShowPlayerProblem(tr("There is no player database (MyDb) in %1, so no songs are "
                                 "listed. \"Rebuild database\" makes one from the songs in "
                                 "this folder.")
                                  .arg(Q(shownAudioDir_)),
                              true);
            break;
        case TPlayerDatabaseState::NotPlayerDatabase:
            ShowPlayerProblem(
                tr("%1 is not a player database%2. \"Rebuild database\" replaces "
                   "it with one made from the songs in this folder.")
                    .arg(Q(check.Path),
                         check.Detail.empty() ? QString() : QStringLiteral(" (%1)").arg(Q(check.Detail))),
                true);
            break;
        case TPlayerDatabaseState::NotRegularFile:
            ShowPlayerProblem(Q(check.Detail), false);
            break;
    }
}

void TForm1::QueueReloadPlayer() {
    if (reloadQueued_) return;
    reloadQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        reloadQueued_ = false;
        ReloadPlayer();
    });
}

void TForm1::ReloadPlayer() {
    // Work under way keeps its player to the end; the monitor's tick asks again.
    if (BusyCount > 0 || WorkCount > 0 || Catalogue->WorkUnderWay() || loadingPlayer_ > 0) {
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    const std::string dir = FindAudioDirectory();
    if (dir.empty() || dir == shownAudioDir_) return;
    // Nothing of the player shown before may stay in the lists. The refresh
    // reads the play lists too, and its result stays in the status bar.
    Catalogue->ForgetShownPlayer();
    RefreshAll(this);
}

void TForm1::RefreshPlaylists() {
    if (RefreshPlaylistsHook) {
        RefreshPlaylistsHook();
        return;
    }
    Catalogue->RefreshPlaylists();
}

void TForm1::ShowWorkOutcome(const TWorkOutcome& outcome) {
    // Without a player the notice of the search (or of the drop) already says
    // so, and stays.
    if (outcome.Cause == kNoAudioDirectoryText) return;
    // Panel 0 keeps one short line; the message bar says the whole of it.
    const QString whole = WorkOutcomeText(outcome);
    const TPlayerFacts player = PlayerFactsOf(EditDir->text().toStdString());
    ShowNotice(StatusLine(outcome, player, whole).toStdString());
    const TOutcomeMessage message = OutcomeMessage(outcome, player, whole);
    if (message.Shown)
        ShowMessage(message.Headline, message.Cause, message.Details);
    else
        HideMessage();
}

void TForm1::ShowEditOutcome(const TWorkOutcome& outcome) {
    // A play list edit that was stored shows itself in the tree.
    if (!outcome.Done()) ShowWorkOutcome(outcome);
}

bool TForm1::RefuseWhileWorkRuns(TWorkKind kind) {
    if (!Catalogue->WorkUnderWay()) return false;
    TWorkOutcome refused(kind);
    refused.Refuse(kWorkUnderWayText);
    ShowWorkOutcome(refused);
    return true;
}

// --- Questions ---

namespace {

constexpr size_t kNamesInQuestion = 5;

// Asks with Yes (labelled `yes`) and No, No the default; true for Yes. The
// check box, when given, turns the question off for good.
bool AskQuestion(QWidget* parent, const QString& text, const QString& informative, const QString& yes,
                 bool offerNotAgain = false) {
    QMessageBox box(QMessageBox::Question, Q(GetApplicationTitle()), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("Question"));
    box.setInformativeText(informative);
    box.button(QMessageBox::Yes)->setText(yes);
    box.setDefaultButton(QMessageBox::No);
    QCheckBox* notAgain = nullptr;
    if (offerNotAgain) {
        notAgain = new QCheckBox(TForm1::tr("Do not ask again"));
        box.setCheckBox(notAgain);
    }
    const bool yesAnswered = box.exec() == QMessageBox::Yes;
    if (yesAnswered && notAgain && notAgain->isChecked()) WriteRegInteger("Settings", kConfirmDeleteValue, 0);
    return yesAnswered;
}

}  // namespace

QString TForm1::SongDeletionQuestion(const std::vector<std::string>& fileNames) {
    const size_t count = fileNames.size();
    QString text = tr("Delete %n song(s) from the player?", nullptr, static_cast<int>(count));
    text += QStringLiteral("\n");
    for (size_t i = 0; i < count && i < kNamesInQuestion; ++i) text += QStringLiteral("\n") + Q(fileNames[i]);
    if (count > kNamesInQuestion)
        text += QStringLiteral("\n") + tr("... and %1 more").arg(count - kNamesInQuestion);
    return text;
}

bool TForm1::ConfirmSongDeletion(const std::vector<size_t>& rows) {
    if (rows.empty() || ReadRegInteger("Settings", kConfirmDeleteValue, 1) == 0) return true;
    std::vector<std::string> names;
    for (size_t row : rows)
        if (row < Catalogue->SongList.RowCount())
            names.push_back(Catalogue->SongList.SubItem(row, SubFileName));
    if (names.empty()) return true;
    return AskQuestion(this, SongDeletionQuestion(names),
                       tr("The files are removed from the player for good."), tr("Delete"), true);
}

bool TForm1::ConfirmPlaylistDeletion(const TPlaylistNode* node) {
    if (!node || !node->IsPlaylist() || node->ChildCount() == 0 || !Catalogue->Playlists.Contains(node) ||
        ReadRegInteger("Settings", kConfirmDeleteValue, 1) == 0)
        return true;
    const size_t entries = node->ChildCount();
    return AskQuestion(
        this,
        tr("Delete the play list \"%1\" with its %n entry(ies)?", nullptr, static_cast<int>(entries))
            .arg(Q(node->Label())),
        tr("The songs stay on the player."), tr("Delete"));
}

bool TForm1::ConfirmRebuild() {
    const std::string audioDir = EditDir->text().toStdString();
    if (audioDir.empty() || !platform::FileExists(DatabasePathFor(audioDir)) ||
        ReadRegInteger("Settings", kConfirmRebuildValue, 1) == 0)
        return true;
    // A rebuild renames the files whose names the player cannot show: said before it starts.
    const std::vector<TRenamedSong> renamed = SongFilesToRename(ListSongFiles(audioDir));
    QString kept =
        tr("Kept: the song files, and every play list with its entries (those "
           "saved as .m3u files on the player are imported from them again). ");
    if (!renamed.empty()) {
        kept = tr("Kept: every play list with its entries (those saved as .m3u files on the "
                  "player are imported from them again). Renamed: %Ln song file(s) to the names "
                  "the player shows (accents stripped, other scripts in Latin letters), such as "
                  "\"%1\" to \"%2\". ",
                  nullptr, static_cast<int>(renamed.size()))
                   .arg(Q(FileNamePart(renamed.front().Source)), Q(renamed.front().PlayerName));
    }
    return AskQuestion(this, tr("Rebuild the player's database?"),
                       kept + tr("Replaced: every song row, artist, album and genre in MyDb, "
                                 "read from the files again."),
                       tr("Rebuild"));
}

// --- Finding the player ---

std::string TForm1::FindAudioDirectory() {
    // A path being typed is not taken until the user is done with it (Enter, or
    // the focus leaving): a folder on the way to the one meant is no player.
    const bool typing = focusWidget() == EditDir && editDirChosen_;
    const bool edited = EditDir->isModified();
    std::string typed = EditDir->text().toStdString();
    if (!(typing && edited) && !typed.empty() && platform::DirectoryExists(typed)) {
        // A player's root stands for its audio directory, as veziz takes it.
        if (const std::string audio = AudioDirectoryOf(typed); audio != typed) {
            EditDir->setText(Q(audio));
            typed = EditDir->text().toStdString();
        }
        EditDir->setModified(false);
        if (typedPathRejected_) {
            typedPathRejected_ = false;
            HidePlayerProblem();
        }
        SetPlayerControlsEnabled(true);
        if (loadingPlayer_ > 0)
            shownAudioDir_ = typed;
        else if (typed != shownAudioDir_)
            QueueReloadPlayer();  // another player, or this one plugged in again
        return typed;
    }
    SetPlayerControlsEnabled(false);
    ForgetPlayerShown();

    if (typing) {
        ShowNotice(tr(kTypingText).toStdString());
        return {};
    }
    // The user's own path stands, to be corrected, until it is changed or emptied;
    // a search would replace it.
    if (edited && !typed.empty()) {
        const QString text = platform::PathExists(typed) ? tr("Not a folder: %1").arg(Q(typed))
                                                         : tr("No such folder: %1").arg(Q(typed));
        ShowNotice(text.toStdString());
        typedPathRejected_ = true;
        ShowPlayerProblem(text + tr(". Correct the path, or empty it to search for the player."), false);
        return {};
    }
    if (typedPathRejected_) {
        typedPathRejected_ = false;
        HidePlayerProblem();
    }

    std::string found;
    {
        TStatusGuard searching(*this, tr(kSearchingText).toStdString());
        const std::string candidate = FindPlayerOnDrives([this] { ProcessPendingEvents(); });
        if (!candidate.empty()) {
            EditDir->setText(Q(candidate));
            found = EditDir->text().toStdString();
            WriteRegString("Settings", "Path", found);
            SetPlayerControlsEnabled(true);
            RefreshAll(this);
            RefreshPlaylists();
        }
    }
    if (found.empty()) ShowNotice(tr(kNotFoundText).toStdString());
    return found;
}

void TForm1::ForgetPlayerShown() {
    // No player: no usage to show, and no database to complain about.
    if (!StatusBar1->PanelText(1).isEmpty()) SetPanelText(1, "");
    if (shownAudioDir_.empty()) return;
    shownAudioDir_.clear();
    FollowShownFolder();
    if (!typedPathRejected_) HidePlayerProblem();
}

void TForm1::SetPlayerControlsEnabled(bool enabled) {
    if (!enabled) {
        // Qt hands the focus of a widget being disabled to the next one in the tab
        // order, which is EditDir after these three; the window would then seem to
        // be typing a path and never search again. The focus goes nowhere instead.
        QWidget* focused = focusWidget();
        for (QWidget* control : {static_cast<QWidget*>(ListView1), static_cast<QWidget*>(ButtonRebuild),
                                 static_cast<QWidget*>(TreeViewPlaylists)}) {
            if (focused && (focused == control || control->isAncestorOf(focused))) focused->clearFocus();
        }
    }
    ListView1->setEnabled(enabled);
    playerControlsEnabled_ = enabled;
    ButtonEject->setVisible(enabled);
    Eject1->setEnabled(enabled);
    UpdateRebuildEnabled();
    TreeViewPlaylists->setEnabled(enabled);
}

// --- Window services ---

void TForm1::ShowPanel0(const QString& text) {
    hintShown_ = false;
    StatusBar1->SetPanelText(0, text);
}

void TForm1::PushStatus(const std::string& text) {
    StatusStack.push_back(text);
    if (StatusPushedHook) StatusPushedHook(text);
    ShowPanel0Later(ShownText(text));
}

void TForm1::PopStatus() {
    if (StatusStack.empty()) return;
    StatusStack.pop_back();
    // Once the work's own texts are gone, the last result stays in sight.
    ShowPanel0Later(StatusStack.empty() ? resultText_ : ShownText(StatusStack.back()));
}

void TForm1::ShowPanel0Later(const QString& text) {
    panel0Wanted_ = text;
    panel0Pending_ = true;
    PaintStatusSoon();
}

void TForm1::PaintStatusSoon() {
    // Outside long work a change shows at once, as the user waits for it; during
    // work the bar repaints a few times a second, however many files go by.
    const bool working = BusyCount > 0 || WorkCount > 0;
    if (!working || !statusPainted_.isValid() || statusPainted_.elapsed() >= kStatusRepaintMs) {
        PaintStatusNow();
    } else if (!statusFlush_->isActive()) {
        statusFlush_->start(static_cast<int>(kStatusRepaintMs - statusPainted_.elapsed()));
    }
}

void TForm1::PaintStatusNow() {
    statusFlush_->stop();
    if (panel0Pending_) {
        panel0Pending_ = false;
        if (StatusBar1->PanelText(0) != panel0Wanted_) ShowPanel0(panel0Wanted_);
        hintShown_ = false;
    }
    if (progressPending_) {
        progressPending_ = false;
        StatusBar1->ShowProgress(progressDone_, progressTotal_, progressText_);
    }
    StatusBar1->repaint();
    ++StatusPaints;
    statusPainted_.restart();
}

void TForm1::BeginBusy() {
    if (busyCursorSet_) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        busyCursorSet_ = true;
    }
    ++BusyCount;
    if (BusyCount == 1) {
        cancelRequested_ = false;
        escapeCancels_->setEnabled(true);
        UpdateRebuildEnabled();
    }
}

void TForm1::EndBusy() {
    --BusyCount;
    if (BusyCount <= 0) {
        if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
        busyCursorSet_ = false;
        BusyCount = 0;
        // The work is over: its progress goes, and the last status shows now.
        escapeCancels_->setEnabled(false);
        cancelRequested_ = false;
        progressDone_ = progressTotal_ = 0;
        progressPending_ = true;
        PaintStatusNow();
        UpdateRebuildEnabled();
    }
}

void TForm1::ProcessPendingEvents() {
    // Work calls this several times per file; letting events run that often costs
    // more than the work. Every kEventsIntervalMs keeps the window as responsive.
    if (eventsLetThrough_.isValid() && eventsLetThrough_.elapsed() < kEventsIntervalMs) return;
    eventsLetThrough_.restart();
    ++EventsLetThrough;
    QCoreApplication::processEvents();
}

void TForm1::ShowProgress(size_t done, size_t total) {
    ShowProgressText(done, total, {});
}

void TForm1::ShowProgressText(size_t done, size_t total, const std::string& text) {
    progressDone_ = done;
    progressTotal_ = total;
    progressText_ = QString::fromStdString(text);
    progressPending_ = true;
    PaintStatusSoon();
}

bool TForm1::CancelRequested() {
    return cancelRequested_;
}

void TForm1::RequestCancel() {
    if (BusyCount > 0) cancelRequested_ = true;
}

void TForm1::UpdateRebuildEnabled() {
    const bool enabled = playerControlsEnabled_ && BusyCount == 0;
    if (!enabled && ButtonRebuild->hasFocus()) {
        // Qt would hand the focus on to EditDir, which reads as typing a path.
        if (ListView1->isEnabled())
            ListView1->setFocus(Qt::OtherFocusReason);
        else
            ButtonRebuild->clearFocus();
    }
    ButtonRebuild->setEnabled(enabled);
}

void TForm1::ShowNotice(const std::string& text) {
    // A notice is the last word until the next piece of work: status texts of
    // work that follows fall back to it.
    resultText_ = ShownText(text);
    SetPanelText(0, resultText_.toStdString());
}

void TForm1::ShowDiskUsage(const std::string& text) {
    SetPanelText(1, text);
}

void TForm1::SetPanelText(int panel, const std::string& text) {
    if (panel == 0) {
        // Written now, so a status still waiting to show must not cover it.
        panel0Pending_ = false;
        ShowPanel0(Q(text));
    } else if (panel > 0 && panel < StatusBar1->PanelCount()) {
        // Panel 1 (the disk usage) is as wide as its text plus 20 pixels; panel 0
        // takes what is left.
        const QString shown = Q(text);
        StatusBar1->SetPanelText(panel, shown);
        int width = StatusBar1->Panel(panel)->fontMetrics().horizontalAdvance(shown) + 20;
        if (panel == 1) {
            ShowCapacity(shown);
            if (CapacityBar->isVisibleTo(StatusBar1))
                width = qMax(width, CapacityBar->sizeHint().width() + 4);
        }
        StatusBar1->SetPanelWidth(panel, width);
        FormResize();
    }
    if (BusyCount > 0 || WorkCount > 0)
        StatusBar1->update();
    else
        StatusBar1->repaint();
}

void TForm1::ShowCapacity(const QString& usageText) {
    const QStorageInfo storage(Q(shownAudioDir_.empty() ? EditDir->text().toStdString() : shownAudioDir_));
    if (usageText.isEmpty() || !storage.isValid() || storage.bytesTotal() <= 0) {
        CapacityBar->hide();
        StatusBar1->Panel(1)->setToolTip({});
        return;
    }
    // "File Size (K)" counts thousands of bytes.
    int64_t songs = 0;
    for (size_t row = 0; row < Catalogue->SongList.RowCount(); ++row)
        songs += Q(Catalogue->SongList.SubItem(row, SubFileSize)).toLongLong() * 1000;
    CapacityBar->SetUsage(storage.bytesTotal(), storage.bytesAvailable(), songs);
    CapacityBar->setToolTip(usageText);
    StatusBar1->Panel(1)->setToolTip(usageText);
    CapacityBar->show();
}

// The long part of the hint under the mouse shows in panel 0; when the mouse
// leaves, the text that was there comes back.
void TForm1::ShowHint(const QString& longHint) {
    if (!longHint.isEmpty()) {
        if (!hintShown_) textBeforeHint_ = StatusBar1->PanelText(0);
        StatusBar1->SetPanelText(0, longHint);
        hintShown_ = true;
    } else if (hintShown_) {
        StatusBar1->SetPanelText(0, textBeforeHint_);
        hintShown_ = false;
    }
}

// --- Qt events ---

bool TForm1::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowActivate: {
            const bool handled = QMainWindow::event(event);
            FormActivate();
            return handled;
        }
        default:
            return QMainWindow::event(event);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the bottom panel's own area, not on one of its controls.
    if (watched == Panel1 && event->type() == QEvent::MouseButtonDblClick &&
        Panel1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
        Panel1DblClick();
        return true;
    }
    if (watched == EditDir && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // An activation of the window gives the focus to the first control that
        // takes it, which is EditDir while the player's controls are disabled; that
        // is not the user typing a path, or no search would ever run again. A
        // switch to another window and back keeps the state as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusIn && reason != Qt::ActiveWindowFocusReason) editDirChosen_ = true;
        if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            editDirChosen_ = false;
    }
    if (watched == EditDir && event->type() == QEvent::KeyPress) {
        editDirChosen_ = true;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString text = key->text();
        if (enter) {
            EditDirKeyPress(QChar(13));
        } else if (text.size() == 1) {
            EditDirKeyPress(text.at(0));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        // The first refresh runs as the window starts, whether or not a window
        // manager activates it (FormActivate runs it once either way).
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
    if (!centred_ && !event->spontaneous()) {
        centred_ = true;
        if (const QScreen* shown = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(shown->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    QMainWindow::dragEnterEvent(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedLocalPaths(event->mimeData());
    if (paths.empty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    QueueDroppedFiles(paths);
}

void TForm1::QueueDroppedFiles(const std::vector<std::string>& paths, TPlaylistNode* playlist) {
    // The import runs once the drop is over, so the program the files came from
    // is not kept waiting while they are copied.
    QMetaObject::invokeMethod(
        this, [this, paths, playlist] { WMDropFiles(paths, playlist); }, Qt::QueuedConnection);
}

}  // namespace velmora
