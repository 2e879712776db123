#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusTipEvent>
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
#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "platform/Files.h"
#include "platform/System.h"

// The window's pictures live in a static library; their registration has to
// be pulled in by name, outside any namespace.
static void InitWindowResources() {
    Q_INIT_RESOURCE(app);
}

namespace velmora {

namespace {

constexpr int kPanel1Height = 79;
constexpr int kPanel2Width = 185;
constexpr int kPanel3Height = 20;
constexpr int kSplitterWidth = 7;
constexpr int kStatusPanel0Width = 100;
constexpr int kStatusPanel1Width = 50;
constexpr int kTimerIntervalMs = 1000;
// A stored column width beyond this is taken for damage, not a choice.
constexpr int kLargestColumnWidth = 10000;

const char* const kAudioSubfolder = "_system/media/audio";
const char* const kSearchingText = "Searching for audio directory...";
const char* const kTypingText = "User manually entering audio directory.  Directory not found.";
const char* const kNotFoundText = "No audio directory found.  Velmora unplugged";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QPixmap Picture(const char* name) {
    return QPixmap(QStringLiteral(":/velmora/images/%1.png").arg(name));
}

// Root + "/_system/media/audio", with one separator whatever the root ends with.
std::string AudioCandidate(const std::string& root) {
    std::string candidate = root;
    if (candidate.empty() || candidate.back() != platform::PathSeparator)
        candidate += platform::PathSeparator;
    return candidate + kAudioSubfolder;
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
    FormDestroy();
    if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
}

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velmora Veziz - by Corvanta"));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Liberation Sans")});
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    resize(DesignWidth, DesignHeight);

    SmallIconsImageList = {QIcon(Picture("song")),     QIcon(Picture("playlist")), QIcon(Picture("folder")),
                           QIcon(Picture("player")),   QIcon(Picture("database")), QIcon(Picture("sort-up")),
                           QIcon(Picture("sort-down"))};

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);

    ListView1 = new TSongListView(songListModel_.get(), Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->SetSmallImages(SmallIconsImageList);
    SetHint(ListView1,
            QStringLiteral("Song list|Use SHIFT or CTRL to multi-select.  Right click for more options."));

    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(CreatePlaylistPane());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({DesignWidth - kPanel2Width - kSplitterWidth, kPanel2Width});
    clientLayout->addWidget(Splitter1, 1);

    CreatePanel1(client);
    clientLayout->addWidget(Panel1);
    setCentralWidget(client);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel(kStatusPanel0Width);
    StatusBar1->AddPanel(kStatusPanel1Width, QStringLiteral("Disk usage"));
    setStatusBar(StatusBar1);

    PopupMenuListView = new QMenu(this);
    PopupMenuListView->setObjectName(QStringLiteral("PopupMenuListView"));
    Delete1 = PopupMenuListView->addAction(QStringLiteral("&Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    ListView1->SetPopupMenu(PopupMenuListView);

    PopupMenuTreeViewPlaylists = new QMenu(this);
    PopupMenuTreeViewPlaylists->setObjectName(QStringLiteral("PopupMenuTreeViewPlaylists"));
    Delete2 = PopupMenuTreeViewPlaylists->addAction(QStringLiteral("&Delete"));
    Delete2->setObjectName(QStringLiteral("Delete2"));
    TreeViewPlaylists->SetPopupMenu(PopupMenuTreeViewPlaylists);

    TimerDirMonitor = new QTimer(this);
    TimerDirMonitor->setObjectName(QStringLiteral("TimerDirMonitor"));
    TimerDirMonitor->setInterval(kTimerIntervalMs);
    connect(TimerDirMonitor, &QTimer::timeout, this, &TForm1::TimerDirMonitorTimer);
    TimerDirMonitor->start();

    connect(Image1, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Label2, &TClickLabel::Clicked, this, &TForm1::Image1Click);
    connect(Image2, &TClickLabel::Clicked, this, &TForm1::Image2Click);
    EditDir->installEventFilter(this);
    Panel1->installEventFilter(this);
}

QWidget* TForm1::CreatePlaylistPane() {
    Panel2 = new QFrame();
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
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
    Panel3->setFixedHeight(kPanel3Height);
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
    Panel1 = new TAnchoredPanel(DesignWidth, parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanel1Height);

    ButtonRebuild = new QPushButton(QStringLiteral("Rebuild database"), Panel1);
    ButtonRebuild->setObjectName(QStringLiteral("ButtonRebuild"));
    SetHint(ButtonRebuild,
            QStringLiteral(
                "Rebuilds the database from scratch|Click this if your Velmora is not seeing your files."));
    Panel1->Place(ButtonRebuild, QRect(8, 8, 109, 25));

    Label1 = new QLabel(QStringLiteral("Audio Directory:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Panel1->PlaceFitted(Label1, QRect(268, 16, 75, 13));

    EditDir = new QLineEdit(Panel1);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    // Files dropped on the window are imported wherever they land, this field included.
    EditDir->setAcceptDrops(false);
    SetHint(EditDir, QStringLiteral("The directory where your files are stored on your Velmora"));
    Panel1->Place(EditDir, QRect(349, 12, 261, 21), TAnchoredPanel::AnchorLeftRight);

    Image2 = new TClickLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(Picture("help"));
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setCursor(Qt::PointingHandCursor);
    SetHint(Image2, QStringLiteral("Help"));
    Panel1->Place(Image2, QRect(4, 36, 45, 37));

    Label2 = new TClickLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setText(
        QStringLiteral("If you find this program useful, please donate and support free software!"));
    Label2->setTextFormat(Qt::PlainText);
    QFont underlined = Label2->font();
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blue);
    Label2->setCursor(Qt::PointingHandCursor);
    Panel1->PlaceFitted(Label2, QRect(224, 52, 336, 13), TAnchoredPanel::AnchorRight);

    Image1 = new TClickLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Picture("donate"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    SetHint(Image1, QStringLiteral("Donate using credit card.  It's easy!  It's secure!"));
    Panel1->Place(Image1, QRect(564, 44, 113, 33), TAnchoredPanel::AnchorRight);

    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->Place(Panel4, QRect(638, 4, 41, 36), TAnchoredPanel::AnchorRight);

    ImageTrash = new TDropLabel(Panel4);
    ImageTrash->setObjectName(QStringLiteral("ImageTrash"));
    ImageTrash->setPixmap(Picture("trash"));
    ImageTrash->setAlignment(Qt::AlignCenter);
    ImageTrash->setGeometry(4, 4, 33, 27);
    SetHint(ImageTrash, QStringLiteral("Drag songs and play lists here to delete them."));
}

// --- Handlers ---

void TForm1::FormCreate() {
    BusyCount = 0;
    setAcceptDrops(true);
    EditDir->setText(Q(ReadRegString("Settings", "Path", "")));
    for (int i = 0; i < ListView1->columnCount(); ++i) {
        const int width = ReadRegInteger("ColWidths", std::to_string(i), ListView1->ColumnWidth(i));
        ListView1->SetColumnWidth(i, qBound(0, width, kLargestColumnWidth));
    }
    StatusStack.clear();
    if (const QScreen* shown = screen()) resize(shown->availableGeometry().width(), DesignHeight);
    WasActivated = false;
    WorkCount = 0;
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
        WriteRegInteger("ColWidths", std::to_string(i), ListView1->ColumnWidth(i));
    StatusStack.clear();
}

void TForm1::EditDirKeyPress(QChar key) {
    if (key == QChar(13)) EditDir->clearFocus();
}

void TForm1::Image1Click() {
    // Only a web address is opened: the setting is text, and handing any other
    // kind of address to the desktop could start a program.
    const QString address = Q(ReadRegString("Settings", "DonateUrl", "")).trimmed();
    if (address.isEmpty()) return;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return;
    QDesktopServices::openUrl(url);
}

void TForm1::Image2Click() {
    std::string errorText;
    ShowHelpFile(HelpFilePath(), "", true, errorText);
    if (!errorText.empty())
        QMessageBox::information(this, Q(GetApplicationTitle()), Q(errorText), QMessageBox::Ok);
}

std::string TForm1::HelpFilePath() {
    return platform::ProgramFolder() + platform::PathSeparator + HelpFileName;
}

void TForm1::TimerDirMonitorTimer() {
    if (TimerDirMonitorHook) {
        TimerDirMonitorHook();
        return;
    }
    Catalogue->PollAudioDirectory();
}

void TForm1::WMDropFiles(const std::vector<std::string>& paths) {
    if (DropFilesHook) {
        DropFilesHook(paths);
        return;
    }
    Catalogue->ImportDroppedPaths(paths);
}

void TForm1::RefreshAll(QObject* /*sender*/) {
    if (RefreshAllHook) {
        RefreshAllHook();
        return;
    }
    Catalogue->RefreshAll();
}

void TForm1::RefreshPlaylists() {
    if (RefreshPlaylistsHook) {
        RefreshPlaylistsHook();
        return;
    }
    Catalogue->RefreshPlaylists();
}

// --- Finding the player ---

std::string TForm1::FindAudioDirectory() {
    const std::string typed = EditDir->text().toStdString();
    if (!typed.empty() && platform::DirectoryExists(typed)) {
        SetPlayerControlsEnabled(true);
        return typed;
    }
    SetPlayerControlsEnabled(false);

    if (focusWidget() == EditDir && editDirChosen_) {
        ShowNotice(kTypingText);
        return {};
    }

    std::string found;
    {
        TStatusGuard searching(*this, kSearchingText);
        for (const std::string& root : platform::DriveRoots()) {
            ProcessPendingEvents();
            const std::string candidate = AudioCandidate(root);
            if (!platform::DirectoryExists(candidate)) continue;
            EditDir->setText(Q(candidate));
            found = EditDir->text().toStdString();
            WriteRegString("Settings", "Path", found);
            SetPlayerControlsEnabled(true);
            RefreshAll(this);
            RefreshPlaylists();
            break;
        }
    }
    if (found.empty()) ShowNotice(kNotFoundText);
    return found;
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
    ButtonRebuild->setEnabled(enabled);
    TreeViewPlaylists->setEnabled(enabled);
}

// --- Window services ---

void TForm1::ShowPanel0(const QString& text) {
    hintShown_ = false;
    StatusBar1->SetPanelText(0, text);
}

void TForm1::PushStatus(const std::string& text) {
    StatusStack.push_back(text);
    const QString shown = Q(text);
    if (StatusBar1->PanelText(0) != shown) ShowPanel0(shown);
    hintShown_ = false;
    StatusBar1->repaint();
}

void TForm1::PopStatus() {
    if (StatusStack.empty()) return;
    StatusStack.pop_back();
    ShowPanel0(StatusStack.empty() ? QString() : Q(StatusStack.back()));
    StatusBar1->repaint();
}

void TForm1::BeginBusy() {
    if (busyCursorSet_) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        busyCursorSet_ = true;
    }
    ++BusyCount;
}

void TForm1::EndBusy() {
    --BusyCount;
    if (BusyCount <= 0) {
        if (busyCursorSet_) QGuiApplication::restoreOverrideCursor();
        busyCursorSet_ = false;
        BusyCount = 0;
    }
}

void TForm1::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void TForm1::ShowNotice(const std::string& text) {
    SetPanelText(0, text);
}

void TForm1::ShowDiskUsage(const std::string& text) {
    SetPanelText(1, text);
}

void TForm1::SetPanelText(int panel, const std::string& text) {
    if (panel == 0) {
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

void TForm1::QueueDroppedFiles(const std::vector<std::string>& paths) {
    // The import runs once the drop is over, so the program the files came from
    // is not kept waiting while they are copied.
    QMetaObject::invokeMethod(
        this, [this, paths] { WMDropFiles(paths); }, Qt::QueuedConnection);
}

}  // namespace velmora
