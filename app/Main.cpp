#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Controls.h"
#include "DragPayload.h"
#include "HelpLauncher.h"
#include "PlaylistItemModel.h"
#include "PlaylistTreeView.h"
#include "SongListItemModel.h"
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
// During long work the status bar repaints at most this often, and pending
// events run at most this often.
constexpr qint64 kStatusRepaintMs = 250;
constexpr qint64 kEventsIntervalMs = 50;
// A stored column width beyond this is taken for damage, not a choice.
constexpr int kLargestColumnWidth = 10000;

const char* const kSearchingText = "Searching for audio directory...";
const char* const kTypingText = "User manually entering audio directory.  Directory not found.";
const char* const kNotFoundText = "No audio directory found.  Velmora unplugged";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QPixmap Picture(const char* name) {
    return QPixmap(QStringLiteral(":/velmora/images/%1.png").arg(name));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    InitWindowResources();
    Catalogue = std::make_unique<TCatalogue>(*this);
    songListModel_ = std::make_unique<TSongListItemModel>(Catalogue->SongList);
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
    setWindowTitle(QStringLiteral("Velmora Veziz - by Corvanta"));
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

    Splitter1 = new QSplitter(Qt::Horizontal, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);

    ListView1 = new TSongListView(songListModel_.get(), Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->SetSmallImages(SmallIconsImageList);
    ListView1->setMinimumSize(kListMinWidth, kListMinHeight);
    connect(ListView1->header(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex) { ColumnResized(logicalIndex); });
    SetHint(ListView1,
            QStringLiteral("Song list|Use SHIFT or CTRL to multi-select.  Right click for more options."));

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
    StatusBar1->AddPanel(kStatusPanel1Width, QStringLiteral("Disk usage"));
    setStatusBar(StatusBar1);

    // The keys after a tab are shown, not bound: the views act on the keys
    // themselves (a bound shortcut would delete twice).
    PopupMenuListView = new QMenu(this);
    PopupMenuListView->setObjectName(QStringLiteral("PopupMenuListView"));
    AddToPlaylist1 = PopupMenuListView->addMenu(QStringLiteral("&Add to play list"));
    AddToPlaylist1->setObjectName(QStringLiteral("AddToPlaylist1"));
    Delete1 = PopupMenuListView->addAction(QStringLiteral("&Delete\tDel"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    ListView1->SetPopupMenu(PopupMenuListView);

    PopupMenuTreeViewPlaylists = new QMenu(this);
    PopupMenuTreeViewPlaylists->setObjectName(QStringLiteral("PopupMenuTreeViewPlaylists"));
    NewPlaylist2 = PopupMenuTreeViewPlaylists->addAction(QStringLiteral("&New play list"));
    NewPlaylist2->setObjectName(QStringLiteral("NewPlaylist2"));
    Rename2 = PopupMenuTreeViewPlaylists->addAction(QStringLiteral("&Rename\tF2"));
    Rename2->setObjectName(QStringLiteral("Rename2"));
    Delete2 = PopupMenuTreeViewPlaylists->addAction(QStringLiteral("&Delete\tDel"));
    Delete2->setObjectName(QStringLiteral("Delete2"));
    PopupMenuTreeViewPlaylists->addSeparator();
    Export2 = PopupMenuTreeViewPlaylists->addAction(QString::fromUtf8(kExportPlaylistCaption));
    Export2->setObjectName(QStringLiteral("Export2"));
    ExportAll2 = PopupMenuTreeViewPlaylists->addAction(QString::fromUtf8(kExportAllPlaylistsCaption));
    ExportAll2->setObjectName(QStringLiteral("ExportAll2"));
    TreeViewPlaylists->SetPopupMenu(PopupMenuTreeViewPlaylists);

    auto* help = new QShortcut(QKeySequence(QKeySequence::HelpContents), this);
    help->setObjectName(QStringLiteral("HelpShortcut"));
    connect(help, &QShortcut::activated, this, [this] { Image2Click(); });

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
    NoticeRebuild = new QPushButton(QStringLiteral("Rebuild database"), NoticeBar);
    NoticeRebuild->setObjectName(QStringLiteral("NoticeRebuild"));
    layout->addWidget(NoticeRebuild, 0, Qt::AlignVCenter);
    connect(NoticeRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
    NoticeBar->hide();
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
            QStringLiteral(
                "|Drag songs here to create playlists. You can reorder, move and delete files by draging "
                "and dropping them."));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    Panel3 = new QLabel(QStringLiteral("Play Lists"), Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setMinimumHeight(Panel3->sizeHint().height() + 4);
    SetHint(Panel3,
            QStringLiteral(
                "Drag songs here to create playlists.|You can reorder, move and delete files by draging "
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

    ButtonRebuild = new QPushButton(QStringLiteral("Rebuild database"), Panel1);
    ButtonRebuild->setObjectName(QStringLiteral("ButtonRebuild"));
    SetHint(ButtonRebuild,
            QStringLiteral(
                "Rebuilds the database from scratch|Click this if your Velmora is not seeing your files."));

    Label1 = new QLabel(QStringLiteral("Audio Directory:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));

    EditDir = new QLineEdit(Panel1);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    EditDir->setMinimumWidth(kEditDirMinWidth);
    // Files dropped on the window are imported wherever they land, this field included.
    EditDir->setAcceptDrops(false);
    SetHint(EditDir, QStringLiteral("The directory where your files are stored on your Velmora"));
    Label1->setBuddy(EditDir);

    Image2 = new TClickLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(Picture("help"));
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setCursor(Qt::PointingHandCursor);
    SetHint(Image2, QStringLiteral("Help"));

    Label2 = new TClickLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setText(
        QStringLiteral("If you find this program useful, please donate and support free software!"));
    Label2->setTextFormat(Qt::PlainText);
    // Wrapped rather than cut when the window is narrow.
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont underlined = Label2->font();
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blue);
    Label2->setCursor(Qt::PointingHandCursor);

    Image1 = new TClickLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Picture("donate"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    SetHint(Image1, QStringLiteral("Donate using credit card.  It's easy!  It's secure!"));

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
    SetHint(ImageTrash, QStringLiteral("Drag songs and play lists here to delete them."));
    trashLayout->addWidget(ImageTrash);

    // Two rows as the form has them: the rebuild button, the audio directory and
    // the trash above; help on the left and the donation link on the right below.
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(ButtonRebuild, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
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
    ShowHelpFile(HelpFilePath(), "", true, errorText);
    if (errorText.empty()) return;
    // Saying what to install is more use than saying what is missing.
    if (errorText == kHelpNotInstalledText) errorText += "\n\n" + HelpViewerInstallHint();
    QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
}

std::string TForm1::HelpFilePath() {
    return platform::ProgramFolder() + platform::PathSeparator + HelpFileName;
}

void TForm1::TimerDirMonitorTimer() {
    if (reloadPending_) ReloadPlayer();
    if (TimerDirMonitorHook) {
        TimerDirMonitorHook();
        return;
    }
    Catalogue->PollAudioDirectory();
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
}

void TForm1::AdoptShownPlayer() {
    const std::string dir = EditDir->text().toStdString();
    if (!dir.empty() && platform::DirectoryExists(dir)) shownAudioDir_ = dir;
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
            ShowPlayerProblem(QStringLiteral("There is no player database (MyDb) in %1, so no songs are "
                                             "listed. \"Rebuild database\" makes one from the songs in "
                                             "this folder.")
                                  .arg(Q(shownAudioDir_)),
                              true);
            break;
        case TPlayerDatabaseState::NotPlayerDatabase:
            ShowPlayerProblem(
                QStringLiteral("%1 is not a player database%2. \"Rebuild database\" replaces "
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
    ShowNotice(WorkOutcomeText(outcome));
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
        notAgain = new QCheckBox(QStringLiteral("Do not ask again"));
        box.setCheckBox(notAgain);
    }
    const bool yesAnswered = box.exec() == QMessageBox::Yes;
    if (yesAnswered && notAgain && notAgain->isChecked()) WriteRegInteger("Settings", "ConfirmDelete", 0);
    return yesAnswered;
}

}  // namespace

QString TForm1::SongDeletionQuestion(const std::vector<std::string>& fileNames) {
    const size_t count = fileNames.size();
    QString text = count == 1 ? QStringLiteral("Delete 1 song from the player?")
                              : QStringLiteral("Delete %1 songs from the player?").arg(count);
    text += QStringLiteral("\n");
    for (size_t i = 0; i < count && i < kNamesInQuestion; ++i) text += QStringLiteral("\n") + Q(fileNames[i]);
    if (count > kNamesInQuestion) text += QStringLiteral("\n... and %1 more").arg(count - kNamesInQuestion);
    return text;
}

bool TForm1::ConfirmSongDeletion(const std::vector<size_t>& rows) {
    if (rows.empty() || ReadRegInteger("Settings", "ConfirmDelete", 1) == 0) return true;
    std::vector<std::string> names;
    for (size_t row : rows)
        if (row < Catalogue->SongList.RowCount())
            names.push_back(Catalogue->SongList.SubItem(row, SubFileName));
    if (names.empty()) return true;
    return AskQuestion(this, SongDeletionQuestion(names),
                       QStringLiteral("The files are removed from the player for good."),
                       QStringLiteral("Delete"), true);
}

bool TForm1::ConfirmPlaylistDeletion(const TPlaylistNode* node) {
    if (!node || !node->IsPlaylist() || node->ChildCount() == 0 || !Catalogue->Playlists.Contains(node) ||
        ReadRegInteger("Settings", "ConfirmDelete", 1) == 0)
        return true;
    const size_t entries = node->ChildCount();
    return AskQuestion(this,
                       QStringLiteral("Delete the play list \"%1\" with its %2?")
                           .arg(Q(node->Label()), entries == 1 ? QStringLiteral("entry")
                                                               : QStringLiteral("%1 entries").arg(entries)),
                       QStringLiteral("The songs stay on the player."), QStringLiteral("Delete"));
}

bool TForm1::ConfirmRebuild() {
    const std::string audioDir = EditDir->text().toStdString();
    if (audioDir.empty() || !platform::FileExists(DatabasePathFor(audioDir))) return true;
    // A rebuild renames the files whose names the player cannot show: said before it starts.
    const std::vector<TRenamedSong> renamed = SongFilesToRename(ListSongFiles(audioDir));
    QString kept = QStringLiteral(
        "Kept: the song files, and every play list with its entries (those "
        "saved as .m3u files on the player are imported from them again). ");
    if (!renamed.empty()) {
        kept = QStringLiteral(
                   "Kept: every play list with its entries (those saved as .m3u files on the "
                   "player are imported from them again). Renamed: %1 to the names the player "
                   "shows (accents stripped, other scripts in Latin letters), such as \"%2\" to "
                   "\"%3\". ")
                   .arg(renamed.size() == 1 ? QStringLiteral("1 song file")
                                            : QStringLiteral("%1 song files").arg(renamed.size()),
                        Q(FileNamePart(renamed.front().Source)), Q(renamed.front().PlayerName));
    }
    return AskQuestion(this, QStringLiteral("Rebuild the player's database?"),
                       kept + QStringLiteral("Replaced: every song row, artist, album and genre in MyDb, "
                                             "read from the files again."),
                       QStringLiteral("Rebuild"));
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
        ShowNotice(kTypingText);
        return {};
    }
    // The user's own path stands, to be corrected, until it is changed or emptied;
    // a search would replace it.
    if (edited && !typed.empty()) {
        const QString text = platform::PathExists(typed) ? QStringLiteral("Not a folder: %1").arg(Q(typed))
                                                         : QStringLiteral("No such folder: %1").arg(Q(typed));
        ShowNotice(text.toStdString());
        typedPathRejected_ = true;
        ShowPlayerProblem(text + QStringLiteral(". Correct the path, or empty it to search for the player."),
                          false);
        return {};
    }
    if (typedPathRejected_) {
        typedPathRejected_ = false;
        HidePlayerProblem();
    }

    std::string found;
    {
        TStatusGuard searching(*this, kSearchingText);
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
    if (found.empty()) ShowNotice(kNotFoundText);
    return found;
}

void TForm1::ForgetPlayerShown() {
    // No player: no usage to show, and no database to complain about.
    if (!StatusBar1->PanelText(1).isEmpty()) SetPanelText(1, "");
    if (shownAudioDir_.empty()) return;
    shownAudioDir_.clear();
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
    ShowPanel0Later(Q(text));
}

void TForm1::PopStatus() {
    if (StatusStack.empty()) return;
    StatusStack.pop_back();
    ShowPanel0Later(StatusStack.empty() ? QString() : Q(StatusStack.back()));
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
    SetPanelText(0, text);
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
        StatusBar1->SetPanelWidth(panel,
                                  StatusBar1->Panel(panel)->fontMetrics().horizontalAdvance(shown) + 20);
        FormResize();
    }
    if (BusyCount > 0 || WorkCount > 0)
        StatusBar1->update();
    else
        StatusBar1->repaint();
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
