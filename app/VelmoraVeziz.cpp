// Program start of the window: support library, application title, the
// command line, the main window, the event loop, and the support library's
// shut-down.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "Application.h"
#include "Main.h"
#include "corvutil/CorvUtil.h"

namespace {

QString Text(const char* source) {
    return QCoreApplication::translate("main", source);
}

// What the command line asks of the window.
struct TWindowRequest {
    QString PlayerFolder;  // empty: the one shown last
    bool ShowHelp = false;
};

// Reads the command line into request. --help, --help-all (with the Qt options)
// and --version print and end the program here; an unknown option ends it with
// a message and exit code 1. False (the message printed) when PLAYER is wrong.
bool ReadCommandLine(TWindowRequest& request) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Text(QT_TRANSLATE_NOOP("main",
                               "The catalogue, songs and play lists of a Velmora player.\n"
                               "Without PLAYER the window opens the player it showed last, or "
                               "looks for one.")));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption showHelp(
        QStringLiteral("show-help"),
        Text(QT_TRANSLATE_NOOP("main", "Open the help pages as the window opens.")));
    parser.addOption(showHelp);
    parser.addPositionalArgument(
        QStringLiteral("PLAYER"),
        Text(QT_TRANSLATE_NOOP("main",
                               "The player's audio directory, or the player's root (the folder that "
                               "holds _system/media/audio).")),
        QStringLiteral("[PLAYER]"));
    // The developer switch -Pellow (any case) is read by the support library.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeIf(
        [](const QString& a) { return a.compare(QStringLiteral("-Pellow"), Qt::CaseInsensitive) == 0; });
    parser.process(arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "velmora-veziz: %s\n",
                     qPrintable(Text(
                         QT_TRANSLATE_NOOP("main", "one player folder at most (see velmora-veziz --help)"))));
        return false;
    }
    if (positional.size() == 1 && !QFileInfo(positional[0]).isDir()) {
        std::fprintf(
            stderr, "velmora-veziz: %s: %s\n",
            qPrintable(QFileInfo::exists(positional[0]) ? Text(QT_TRANSLATE_NOOP("main", "not a folder"))
                                                        : Text(QT_TRANSLATE_NOOP("main", "no such folder"))),
            qPrintable(positional[0]));
        return false;
    }
    if (positional.size() == 1) request.PlayerFolder = QFileInfo(positional[0]).absoluteFilePath();
    request.ShowHelp = parser.isSet(showHelp);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication takes the standard Qt options (-platform, -style, ...) off the command line.
    velmora::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Veziz"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-veziz"));
    // Before the command line is read: its help and errors are texts of the program too.
    velmora::InstallTranslations();
    TWindowRequest request;
    if (!ReadCommandLine(request)) return 2;

    velmora::TApplication::InstallSupportHooks();
    velmora::CorvUtilStartup();
    velmora::SetApplicationTitle("Velmora Veziz");

    int exitCode = 0;
    {
        velmora::TForm1 form;
        // The folder named on the command line stands in for the one shown last.
        if (!request.PlayerFolder.isEmpty()) form.EditDir->setText(request.PlayerFolder);
        form.show();
        if (request.ShowHelp) QTimer::singleShot(0, &form, [&form] { form.Image2Click(); });
        exitCode = application.exec();
    }
    velmora::CorvUtilShutdown();
    return exitCode;
}
