// The application object of the window program: an error that leaves an
// event handler is shown in a message box with the application title, and
// the program goes on, as the form framework's own handler would do.
#pragma once

#include <QApplication>

namespace velmora {

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Lends the support library the message box, the busy cursor, the request
    // to end the event loop and the shut-down work (closing the help viewer).
    static void InstallSupportHooks();
};

// The program's texts in the user's language: the English catalogue (which
// gives English its plural forms: "1 song", "2 songs") and, over it, the
// catalogue of the user's locale when there is one (app/translations).
void InstallTranslations();

}  // namespace velmora
