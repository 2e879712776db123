// The window program's application object: an error that leaves an event
// handler is shown in a message box with the application title, the guards of
// the operation have put everything back by then, and the program goes on.
#include <QPushButton>
#include <stdexcept>

#include "GuiTestEnv.h"
#include "app/Application.h"
#include "app/Main.h"
#include "app/StatusBar.h"
#include "corvutil/CorvUtil.h"

using velmora::test::CatchMessageBox;
using velmora::test::MakeForm;
using velmora::test::TGuiTestEnv;

class TestApplication : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        velmora::SetApplicationTitle("Velmora Veziz");
        velmora::TApplication::InstallSupportHooks();
    }

    void handlerErrorShownAndProgramGoesOn() {
        TGuiTestEnv env;
        auto form = MakeForm();
        // No search: the button stays enabled.
        form->RefreshAllHook = [] {};
        form->RefreshPlaylistsHook = [] {};
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QObject::connect(form->ButtonRebuild, &QPushButton::clicked, form.get(), [&form] {
            velmora::TBusyGuard busy(*form);
            velmora::TWorkGuard work(*form);
            velmora::TStatusGuard status(*form, "Rebuilding Velmora Database.");
            throw std::runtime_error("Cannot open the database");
        });

        const auto seen = CatchMessageBox([&] { QTest::mouseClick(form->ButtonRebuild, Qt::LeftButton); });
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QString("Velmora Veziz"));
        QCOMPARE(seen.Text, QString("Cannot open the database"));
        QCOMPARE(form->BusyCount, 0);
        QCOMPARE(form->WorkCount, 0);
        QVERIFY(form->StatusStack.empty());
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);

        // The window still answers.
        form->PushStatus("still here");
        QCOMPARE(form->StatusBar1->PanelText(0), QString("still here"));
    }

    void supportLibraryMessagesUseTheBox() {
        const auto seen = CatchMessageBox([] { velmora::ShowDiagnostic("A message for the user", false); });
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QString("Velmora Veziz"));
        QCOMPARE(seen.Text, QString("A message for the user"));
    }
};

int main(int argc, char** argv) {
    velmora::TApplication application(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
