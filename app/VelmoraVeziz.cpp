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

int main(int argc, char** argv) {
    // QApplication takes the standard Qt options (-platform, -style, ...) off the command line.
    velmora::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Veziz"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-veziz"));
    // Before the command line is read: its help and errors are texts of the program too.
    velmora::InstallTranslations();
    const auto text = [](const char* source) { return QCoreApplication::translate("main", source); };

    // --help, --help-all (with the Qt options) and --version print and end the
    // program here; an unknown option ends it with a message and exit code 1.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        text(QT_TRANSLATE_NOOP("main",
                               "The catalogue, songs and play lists of a Velmora player.\n"
                               "Without PLAYER the window opens the player it showed last, or "
                               "looks for one.")));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption showHelp(
        QStringLiteral("show-help"),
        text(QT_TRANSLATE_NOOP("main", "Open the help pages as the window opens.")));
    parser.addOption(showHelp);
    parser.addPositionalArgument(
        QStringLiteral("PLAYER"),
        text(QT_TRANSLATE_NOOP("main",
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
                     qPrintable(text(
                         QT_TRANSLATE_NOOP("main", "one player folder at most (see velmora-veziz --help)"))));
        return 2;
    }
    if (positional.size() == 1 && !QFileInfo(positional[0]).isDir()) {
        std::fprintf(
            stderr, "velmora-veziz: %s: %s\n",
            qPrintable(QFileInfo::exists(positional[0]) ? text(QT_TRANSLATE_NOOP("main", "not a folder"))
                                                        : text(QT_TRANSLATE_NOOP("main", "no such folder"))),
            qPrintable(positional[0]));
        return 2;
    }

    velmora::TApplication::InstallSupportHooks();
    velmora::CorvUtilStartup();
    velmora::SetApplicationTitle("Velmora Veziz");

    int exitCode = 0;
    {
        velmora::TForm1 form;
        // The folder named on the command line stands in for the one shown last.
        if (positional.size() == 1) form.EditDir->setText(QFileInfo(positional[0]).absoluteFilePath());
        form.show();
        if (parser.isSet(showHelp)) QTimer::singleShot(0, &form, [&form] { form.Image2Click(); });
        exitCode = application.exec();
    }
    velmora::CorvUtilShutdown();
    return exitCode;
}
