// The help and donation links: a real viewer program (a shell script named
// in the settings) is started, replaced and closed; the donation address is
// opened through the desktop services.
#include <signal.h>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTextStream>
#include <QUrl>

#include "GuiTestEnv.h"
#include "app/Application.h"
#include "app/Controls.h"
#include "app/HelpLauncher.h"
#include "app/Main.h"
#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlEngine.h"
#include "platform/Process.h"

using velmora::TForm1;
using velmora::test::CatchMessageBox;
using velmora::test::MakeForm;
using velmora::test::TGuiTestEnv;

namespace {

// A viewer that logs its start and arguments once it is ready for a polite
// close, and logs that close; "stubborn" ignores the request to close.
const char* const kViewerScript = R"SH(#!/bin/sh
exec 2>/dev/null
log="$(dirname "$0")/viewer.log"
if [ "$(basename "$0")" = stubborn.sh ]; then
  trap '' TERM
else
  trap 'printf "closed %s\n" "$$" >> "$log"; exit 0' TERM
fi
printf 'start %s\n' "$$" >> "$log"
for a in "$@"; do printf 'arg %s\n' "$a" >> "$log"; done
while :; do sleep 0.05; done
)SH";

// Receives the addresses the desktop services would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Each address handed to Open, in arrival order and with repeats kept, so two clicks on the
    // same link give two equal entries.
    QList<QUrl> Opened;
  public slots:
    // Must stay a slot: QDesktopServices::setUrlHandler is given the slot by the name "Open" and
    // calls it by that name for each address of a registered scheme.
    void Open(const QUrl& url) { Opened << url; }
};

// Polls for up to 5000 ms while letting events run, and returns false if the process still exists
// at the end.
bool WaitGone(int pid) {
    return QTest::qWaitFor([pid] { return !velmora::ProcessExists(pid); }, 5000);
}

}  // namespace

class TestHelpLauncher : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before all tests. The title set here is the one the message boxes are expected to
    // carry, and the installed hooks are what shutDownClosesViewer relies on; the help path is
    // read once, so every test uses the same location.
    void initTestCase();
    void init();
    void cleanup();

    void missingHelpFileShowsMessage();
    void helpOpensViewerWithTheFile();
    void secondClickReplacesViewer();
    void viewerClosedByUserIsJustReopened();
    void missingFileLeavesOpenViewerAlone();
    void viewerThatCannotStart();
    void stubbornViewerIsEnded();
    void shutDownClosesViewer();
    void pathWithQuotesReachesViewerIntact();
    void quotedArgumentsSplitBack_data();
    void quotedArgumentsSplitBack();
    void processHelpersOnNoProcess();
    void defaultViewerCommand();
    void donationLink_data();
    void donationLink();
    void helpOpensInTheBrowser();
    void helpPagesFoundInTheInstalledTree();

  private:
    QString ViewerLog() const;
    QStringList LogLines() const;
    void UseViewer(const char* name);

    std::unique_ptr<TGuiTestEnv> env_;
    QString helpPath_;
};

void TestHelpLauncher::initTestCase() {
    velmora::SetApplicationTitle("Velmora Veziz");
    velmora::TApplication::InstallSupportHooks();
    helpPath_ = QString::fromStdString(TForm1::HelpFilePath());
}

// Runs before each test. The environment must exist before UseViewer, which writes the script into
// it; removing the help file makes every test start with it absent unless the test creates it.
void TestHelpLauncher::init() {
    env_ = std::make_unique<TGuiTestEnv>();
    UseViewer("viewer.sh");
    QFile::remove(helpPath_);
}

// The viewer is closed before the environment goes, so no script from its folder keeps running
// into the next test.
void TestHelpLauncher::cleanup() {
    velmora::CloseHelpViewer();
    QFile::remove(helpPath_);
    env_.reset();
}

// The same file the script logs to, since the script lives in this folder and names its log from
// its own location.
QString TestHelpLauncher::ViewerLog() const {
    return env_->Path("viewer.log");
}

// Empty when no viewer has written the log yet; SkipEmptyParts drops the empty piece after the
// final newline.
QStringList TestHelpLauncher::LogLines() const {
    QFile file(ViewerLog());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The name matters: a script saved as "stubborn.sh" ignores TERM, any other name logs and exits on
// it. Owner read, write and execute is needed to run it. A failing QVERIFY here leaves only this
// helper, not the calling test.
void TestHelpLauncher::UseViewer(const char* name) {
    const QString script = env_->Path(name);
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kViewerScript);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    velmora::WriteRegString("Settings", "HelpViewer", script.toStdString());
}

// A few bytes are enough, since only the file's existence is checked. Parent folders are made
// first, so the installed tree path can be used too.
static void MakeHelpFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ITSF");
}

void TestHelpLauncher::missingHelpFileShowsMessage() {
    auto form = MakeForm();
    const auto seen = CatchMessageBox([&] { form->Image2Click(); });
    QVERIFY(seen.Shown);
    QCOMPARE(seen.Title, QString("Velmora Veziz"));
    QCOMPARE(seen.Text, "Help file not found at:" + helpPath_);
    QCOMPARE(velmora::HelpViewerProcessId(), 0);
    QVERIFY(LogLines().isEmpty());  // no viewer was started
}

// A real mouse click needs the window shown and exposed. QTRY waits because the script writes its
// lines only after it has started.
void TestHelpLauncher::helpOpensViewerWithTheFile() {
    MakeHelpFile(helpPath_);
    auto form = MakeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const auto seen = CatchMessageBox([&] { QTest::mouseClick(form->Image2, Qt::LeftButton); });
    QVERIFY(!seen.Shown);
    const int pid = velmora::HelpViewerProcessId();
    QVERIFY(pid > 0);
    QVERIFY(velmora::ProcessExists(pid));
    QTRY_COMPARE(LogLines(), QStringList({QString("start %1").arg(pid), "arg " + helpPath_}));
}

// Waiting for the first "start" line means the script's TERM trap is already in place. Without it,
// the second click could end the viewer before it can log "closed". The first viewer is expected
// to be gone by the time the second click returns.
void TestHelpLauncher::secondClickReplacesViewer() {
    MakeHelpFile(helpPath_);
    auto form = MakeForm();
    form->Image2Click();
    const int first = velmora::HelpViewerProcessId();
    QVERIFY(first > 0);
    QTRY_VERIFY(LogLines().contains(QString("start %1").arg(first)));

    form->Image2Click();
    const int second = velmora::HelpViewerProcessId();
    QVERIFY(second > 0);
    QVERIFY(second != first);
    QVERIFY(!velmora::ProcessExists(first));
    QVERIFY(LogLines().contains(QString("closed %1").arg(first)));  // asked politely, and it went
    QVERIFY(velmora::ProcessExists(second));
}

// SIGTERM triggers the script's trap, which logs and exits. WaitGone makes sure the process has
// really ended before the next click checks for it.
void TestHelpLauncher::viewerClosedByUserIsJustReopened() {
    MakeHelpFile(helpPath_);
    auto form = MakeForm();
    form->Image2Click();
    const int first = velmora::HelpViewerProcessId();
    QTRY_VERIFY(LogLines().contains(QString("start %1").arg(first)));
    ::kill(first, SIGTERM);  // the user closes it
    QVERIFY(WaitGone(first));

    form->Image2Click();
    const int second = velmora::HelpViewerProcessId();
    QVERIFY(second > 0 && second != first);
    QVERIFY(velmora::ProcessExists(second));
}

// The help file goes missing while a viewer runs: the message appears, but the running viewer and
// its process id are kept.
void TestHelpLauncher::missingFileLeavesOpenViewerAlone() {
    MakeHelpFile(helpPath_);
    auto form = MakeForm();
    form->Image2Click();
    const int pid = velmora::HelpViewerProcessId();
    QVERIFY(pid > 0);

    QFile::remove(helpPath_);
    const auto seen = CatchMessageBox([&] { form->Image2Click(); });
    QCOMPARE(seen.Text, "Help file not found at:" + helpPath_);
    QVERIFY(velmora::ProcessExists(pid));
    QCOMPARE(velmora::HelpViewerProcessId(), pid);
}

// The setting names a program that does not exist. The message starts with its heading and a blank
// line, then names the HelpViewer setting.
void TestHelpLauncher::viewerThatCannotStart() {
    MakeHelpFile(helpPath_);
    velmora::WriteRegString("Settings", "HelpViewer", env_->StdPath("no-such-viewer"));
    auto form = MakeForm();
    const auto seen = CatchMessageBox([&] { form->Image2Click(); });
    QVERIFY(seen.Shown);
    QCOMPARE(seen.Title, QString("Velmora Veziz"));
    // The message says what to do about it.
    QVERIFY2(seen.Text.startsWith("Help not installed\n\n"), qPrintable(seen.Text));
    QVERIFY(seen.Text.contains("HelpViewer"));
    QCOMPARE(velmora::HelpViewerProcessId(), 0);
}

// With TERM ignored, CloseProcess must wait out its 2000 ms and then end the process itself; it
// still reports true. No "closed" line appears because the trap never ran.
void TestHelpLauncher::stubbornViewerIsEnded() {
    UseViewer("stubborn.sh");
    MakeHelpFile(helpPath_);
    std::string error;
    velmora::ShowHelpFile(helpPath_.toStdString(), "", true, error);
    QCOMPARE(error, std::string());
    const int pid = velmora::HelpViewerProcessId();
    QTRY_VERIFY(LogLines().contains(QString("start %1").arg(pid)));

    QElapsedTimer waited;
    waited.start();
    QVERIFY(velmora::CloseProcess(pid, 2000));
    // It was given the whole grace time (21 checks, 100 ms apart) before it was ended.
    QVERIFY2(waited.elapsed() >= 2000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!velmora::ProcessExists(pid));
    QVERIFY(!LogLines().contains(QString("closed %1").arg(pid)));
}

// Relies on the support hooks installed in initTestCase; the library's shut-down closes the viewer
// politely and clears its process id.
void TestHelpLauncher::shutDownClosesViewer() {
    MakeHelpFile(helpPath_);
    auto form = MakeForm();
    form->Image2Click();
    const int pid = velmora::HelpViewerProcessId();
    QTRY_VERIFY(LogLines().contains(QString("start %1").arg(pid)));

    velmora::CorvUtilShutdown();  // the library's shut-down, with the window's hooks installed
    QVERIFY(!velmora::ProcessExists(pid));
    QVERIFY(LogLines().contains(QString("closed %1").arg(pid)));
    QCOMPARE(velmora::HelpViewerProcessId(), 0);
}

// Raw strings keep the quotes and backslashes literal, so the path reaches the viewer as one
// argument exactly as written. A second call with a topic starts a new process whose argument is
// path::topic.
void TestHelpLauncher::pathWithQuotesReachesViewerIntact() {
    QDir().mkpath(env_->Path(R"(odd "dir" \ name)"));
    const QString odd = env_->Path(R"(odd "dir" \ name/help file\\.chm)");
    MakeHelpFile(odd);
    std::string error;
    velmora::ShowHelpFile(odd.toStdString(), "", true, error);
    QCOMPARE(error, std::string());
    const int pid = velmora::HelpViewerProcessId();
    QTRY_COMPARE(LogLines(), QStringList({QString("start %1").arg(pid), "arg " + odd}));

    // With a topic the target is path::topic.
    velmora::ShowHelpFile(odd.toStdString(), "window.html", true, error);
    const int next = velmora::HelpViewerProcessId();
    QTRY_VERIFY(LogLines().contains("arg " + odd + "::window.html"));
    QVERIFY(next != pid);
}

void TestHelpLauncher::quotedArgumentsSplitBack_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("plain") << "help.chm";
    QTest::newRow("blanks") << "/a b/c  d.chm";
    QTest::newRow("quote") << R"(a"b)";
    QTest::newRow("backslash before quote") << R"(a\"b)";
    QTest::newRow("trailing backslashes") << R"(dir\\)";
    QTest::newRow("empty") << "";
}

// Quoting then splitting must round-trip: "viewer " plus the quoted argument gives exactly two
// words. For example, "/a b/c  d.chm" comes back as one word with its double blank kept, and the
// empty row still yields a second, empty word.
void TestHelpLauncher::quotedArgumentsSplitBack() {
    QFETCH(QString, argument);
    const std::string line = "viewer " + velmora::platform::QuoteCommandLineArgument(argument.toStdString());
    const std::vector<std::string> words = velmora::platform::SplitCommandLine(line);
    QCOMPARE(words.size(), size_t(2));
    QCOMPARE(QString::fromStdString(words[1]), argument);
}

// Process id 0 names no process: it does not exist, has no window, cannot be posted to, and
// closing it counts as success. Starting an empty or missing command yields 0.
void TestHelpLauncher::processHelpersOnNoProcess() {
    QVERIFY(!velmora::ProcessExists(0));
    QCOMPARE(velmora::FindProcessWindow(0), 0);
    QVERIFY(!velmora::PostCloseToProcess(0));
    QVERIFY(velmora::CloseProcess(0, 2000));
    QCOMPARE(velmora::StartProcess("", true), 0);
    QCOMPARE(velmora::StartProcess(env_->StdPath("missing-program") + " x", true), 0);

    // A process that is gone: no window, nothing to post to, closing succeeds.
    const int pid = velmora::StartProcess("true", false);
    QVERIFY(pid > 0);
    QVERIFY(WaitGone(pid));
    QCOMPARE(velmora::FindProcessWindow(pid), 0);
}

// PATH is restored before any comparison, because a failing QCOMPARE returns at once and would
// leave PATH changed. The setting is cleared first so the PATH search is used.
void TestHelpLauncher::defaultViewerCommand() {
    velmora::WriteRegString("Settings", "HelpViewer", "");
    const QString saved = qEnvironmentVariable("PATH");
    // Only a folder with a fake CHM viewer on PATH: it is chosen.
    QDir().mkpath(env_->Path("bin"));
    QFile::copy(env_->Path("viewer.sh"), env_->Path("bin/kchmviewer"));
    qputenv("PATH", env_->Path("bin").toUtf8());
    const std::string found = velmora::HelpViewerCommand();
    // No viewer on PATH at all: the desktop's opener.
    qputenv("PATH", env_->Path("empty").toUtf8());
    const std::string fallback = velmora::HelpViewerCommand();
    // A setting wins over both.
    velmora::WriteRegString("Settings", "HelpViewer", "my-viewer --flag");
    const std::string configured = velmora::HelpViewerCommand();
    qputenv("PATH", saved.toUtf8());
    QCOMPARE(found, std::string("kchmviewer"));
    QCOMPARE(fallback, std::string("xdg-open"));
    QCOMPARE(configured, std::string("my-viewer --flag"));
}

// Only http and https settings open anything; blank, file and bare-path settings open nothing.
void TestHelpLauncher::donationLink_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("https") << "https://example.org/donate?x=1"
                           << "https://example.org/donate?x=1";
    QTest::newRow("http") << "http://example.org/give"
                          << "http://example.org/give";
    QTest::newRow("a file is not a web page") << "file:///bin/sh"
                                              << "";
    QTest::newRow("a bare path is not a web page") << "/usr/bin/xterm"
                                                   << "";
}

// A handler is registered for "file" too, so a file address that was opened would be caught
// instead of slipping past. Image1 and Label2 are both clicked, so a valid setting yields the same
// address twice. The handlers are removed before the checks so a failure leaves none behind.
void TestHelpLauncher::donationLink() {
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    velmora::WriteRegString("Settings", "DonateUrl", setting.toStdString());
    TUrlCatcher catcher;
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    auto form = MakeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QTest::mouseClick(form->Image1, Qt::LeftButton);
    QTest::mouseClick(form->Label2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);

    if (opened.isEmpty()) {
        QVERIFY(catcher.Opened.isEmpty());
    } else {
        QCOMPARE(catcher.Opened, QList<QUrl>({QUrl(opened), QUrl(opened)}));
    }
}

// Without a viewer of the user's choice, F1 hands the first page to the
// desktop, which opens it in the web browser.
void TestHelpLauncher::helpOpensInTheBrowser() {
    // An empty HelpViewer setting makes F1 hand the help file to the desktop as a file address,
    // which the catcher receives instead; no message box and no viewer process.
    velmora::WriteRegString("Settings", "HelpViewer", "");
    MakeHelpFile(helpPath_);
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    auto form = MakeForm();
    const auto seen = CatchMessageBox([&] { form->HelpContents1->trigger(); });
    QDesktopServices::unsetUrlHandler("file");
    QVERIFY(!seen.Shown);
    QCOMPARE(catcher.Opened, QList<QUrl>({QUrl::fromLocalFile(helpPath_)}));
    QVERIFY(helpPath_.endsWith("/help/index.html"));
    QCOMPARE(velmora::HelpViewerProcessId(), 0);  // no viewer of ours to close
}

// Installed, the program is in bin/ and the pages in share/velmora-veziz/help.
void TestHelpLauncher::helpPagesFoundInTheInstalledTree() {
    // The second help folder is the installed tree. The file at helpPath_ is removed so that only
    // the installed copy exists and is chosen. Once it is deleted, HelpFilePath falls back to
    // helpPath_ even though no file is there.
    const std::vector<std::string> folders = TForm1::HelpFolders();
    QCOMPARE(folders.size(), size_t(2));
    const QString installed = QString::fromStdString(folders[1]) + "/index.html";
    QVERIFY(installed.endsWith("/../share/velmora-veziz/help/index.html"));
    QFile::remove(helpPath_);
    MakeHelpFile(installed);
    QCOMPARE(QString::fromStdString(TForm1::HelpFilePath()), installed);
    QFile::remove(installed);
    QDir(QFileInfo(installed).absolutePath()).removeRecursively();
    QCOMPARE(QString::fromStdString(TForm1::HelpFilePath()), helpPath_);
}

QTEST_MAIN(TestHelpLauncher)
#include "test_helplauncher.moc"
