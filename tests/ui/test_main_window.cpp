// The main window shows the edition's side.

#include "shell/u_Global.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QLabel>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        kv::TFolders f;
        f.programFolder = dir_.path();
        f.scratchFolder = dir_ / "scratch";
        kv::SetFolders(f);
        f.EnsureFolders();
    }

    void showsTheSideInTheStatusBar_data() {
        QTest::addColumn<bool>("tender");
        QTest::addColumn<QString>("text");
        QTest::newRow("tender") << true << QStringLiteral("当前状态：【招标】");
        QTest::newRow("bid") << false << QStringLiteral("当前状态：【投标】");
    }

    void showsTheSideInTheStatusBar() {
        QFETCH(bool, tender);
        QFETCH(QString, text);
        kv::SetInfo().TenderSide = tender;
        kv::TfrmMain w;
        w.show();
        auto* panel = w.findChild<QLabel*>(QStringLiteral("SBState3"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), text);
    }

    void closingEmptiesTheProjectsFolder() {
        kv::test::WriteFile(kv::Folders().WorkFolder() / "ATemp.xml", "<bus/>");
        {
            kv::TfrmMain w;
            w.show();
            w.close();
        }
        QVERIFY(std::filesystem::is_directory(kv::Folders().ProjectsFolder()));
        QVERIFY(std::filesystem::is_empty(kv::Folders().ProjectsFolder()));
    }

private:
    kv::test::TTempDir dir_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
