/*
 * Connects the window program's Qt application to the support library and the program's texts.
 * notify catches any exception leaving an event handler and reports it in an information box with
 * the application title. InstallSupportHooks gives the support library callbacks for messages, the
 * busy cursor, quitting and shut-down. InstallTranslations loads the English catalogue and then
 * the locale's catalogue, once per process.
 */
#include "Application.h"

#include <QCursor>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <exception>

#include "HelpLauncher.h"
#include "corvutil/CorvUtil.h"

namespace velmora {

namespace {

void ShowMessageBox(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), QString::fromStdString(GetApplicationTitle()),
                             QString::fromStdString(text), QMessageBox::Ok);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowMessageBox(error.what());
    } catch (...) {
        ShowMessageBox(QCoreApplication::translate("TApplication", "Unknown error").toStdString());
    }
    // A caught error is shown and the event counts as not handled, so the exception never unwinds
    // through Qt's event loop and the program keeps running.
    return false;
}

void TApplication::InstallSupportHooks() {
    TCorvUtilHooks hooks;
    hooks.ShowMessage = ShowMessageBox;
    hooks.BeginBusyCursor = [] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); };
    hooks.EndBusyCursor = [] { QGuiApplication::restoreOverrideCursor(); };
    // Quitting is queued with a zero timer, so a request made inside a handler lets that handler
    // return before the loop ends.
    hooks.RequestTerminate = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    hooks.ShutDown = [] { CloseHelpViewer(); };
    InstallCorvUtilHooks(std::move(hooks));
}

void InstallTranslations() {
    // These are static because Qt keeps only pointers to installed translators, so they must
    // outlive the call; the flag makes repeated calls do nothing.
    static QTranslator english;
    static QTranslator local;
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (english.load(QStringLiteral(":/i18n/velmora-veziz_en.qm")))
        QCoreApplication::installTranslator(&english);
    // A language with a catalogue of its own; English is already in place.
    if (QLocale().language() != QLocale::English &&
        local.load(QLocale(), QStringLiteral("velmora-veziz"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&local);
}

}  // namespace velmora
