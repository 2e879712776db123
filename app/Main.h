// The main window: the form TForm1 with its controls under their form names,
// the status stack and busy cursor every long operation uses, the settings it
// keeps between runs, finding the player's audio directory, and the help and
// donation links. What fills the song list and the play list tree comes from
// the catalogue, which plugs in through the hooks below.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "db/WindowServices.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QAction;
class QFrame;
class QSplitter;
class QTimer;

namespace velmora {

class TAnchoredPanel;
class TClickLabel;
class TPlaylistTreeView;
class TSongListView;
class TStatusBar;

class TForm1 : public QMainWindow, public TWindowServices {
    Q_OBJECT
  public:
    static constexpr int DesignWidth = 692;
    static constexpr int DesignHeight = 429;
    static constexpr const char* HelpFileName = "VelmoraVezizHelp.chm";

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls ---
    TSongListView* ListView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Panel3 = nullptr;
    TPlaylistTreeView* TreeViewPlaylists = nullptr;
    TAnchoredPanel* Panel1 = nullptr;
    QPushButton* ButtonRebuild = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditDir = nullptr;
    TClickLabel* Image2 = nullptr;
    TClickLabel* Image1 = nullptr;
    TClickLabel* Label2 = nullptr;
    QFrame* Panel4 = nullptr;
    TClickLabel* ImageTrash = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QList<QIcon> SmallIconsImageList;
    QMenu* PopupMenuListView = nullptr;
    QAction* Delete1 = nullptr;
    QMenu* PopupMenuTreeViewPlaylists = nullptr;
    QAction* Delete2 = nullptr;
    QTimer* TimerDirMonitor = nullptr;

    // --- Fields shared with the catalogue ---
    bool WasActivated = false;
    std::vector<std::string> StatusStack;  // the last entry is shown in status panel 0
    std::string LastListing;               // the directory monitor's last listing
    int BusyCount = 0;                     // nesting of BeginBusy/EndBusy
    // WorkCount comes from TWindowServices.

    // --- What the catalogue plugs in ---
    // Until they are set, refreshing only asks for the audio directory (the
    // first thing a refresh does), and a monitor tick does the same while no
    // work is under way, so the player is found and the controls follow it.
    std::function<void()> RefreshAllHook;
    std::function<void()> RefreshPlaylistsHook;
    std::function<void()> TimerDirMonitorHook;
    std::function<void(const std::vector<std::string>& paths)> DropFilesHook;

    // --- Handlers ---
    void FormCreate();
    void FormActivate();
    void FormResize();
    void FormDestroy();
    void EditDirKeyPress(QChar key);
    void Image1Click();
    void Image2Click();
    void TimerDirMonitorTimer();
    void WMDropFiles(const std::vector<std::string>& paths);

    // Brings the song list up to date; sender is not used.
    void RefreshAll(QObject* sender);
    // Rebuilds the play list tree.
    void RefreshPlaylists();

    // The help file beside the program.
    static std::string HelpFilePath();

    // --- Window services ---
    std::string FindAudioDirectory() override;
    void PushStatus(const std::string& text) override;
    void PopStatus() override;
    void BeginBusy() override;
    void EndBusy() override;
    void ProcessMessages() override;
    void SetPanelText(int panel, const std::string& text) override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    QWidget* CreatePlaylistPane();
    void CreatePanel1(QWidget* parent);
    void SetPlayerControlsEnabled(bool enabled);
    void ShowPanel0(const QString& text);
    void ShowHint(const QString& longHint);

    bool activating_ = false;     // the first activation's refresh is running
    bool busyCursorSet_ = false;  // our override cursor is on the stack
    bool centred_ = false;
    bool hintShown_ = false;  // panel 0 shows a control's long hint
    QString textBeforeHint_;
};

}  // namespace velmora
