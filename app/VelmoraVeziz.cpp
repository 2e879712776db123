// Program start of the window: support library, application title, the main
// window, the event loop, and the support library's shut-down.
#include "Application.h"
#include "Main.h"
#include "corvutil/CorvUtil.h"

int main(int argc, char** argv) {
    velmora::TApplication application(argc, argv);
    velmora::TApplication::InstallSupportHooks();
    velmora::CorvUtilStartup();

    velmora::SetApplicationTitle("Velmora Veziz");
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Veziz"));

    int exitCode = 0;
    {
        velmora::TForm1 form;
        form.show();
        exitCode = application.exec();
    }
    velmora::CorvUtilShutdown();
    return exitCode;
}
