// The main window shows the edition's side.

#include "core/u_Global.h"
#include "shell/ui/u_Icons.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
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

    // Every icon a command names is shipped in the built program folder and
    // draws; a name missing from the build's copy list fails here.
    void commandsShowTheShippedIcons() {
        const kv::TFolders saved = kv::Folders();
        kv::TFolders built = saved;
        built.programFolder = KVBD_TEST_PROGRAM_DIR;
        kv::SetFolders(built);
        // A failed check returns early: the other tests write into the
        // program folder they find here, never into the build's.
        const auto restore = qScopeGuard([&saved] { kv::SetFolders(saved); });
        const QString icons = QStringLiteral(KVBD_TEST_PROGRAM_DIR "/icons/");
        QStringList names = kv::CommandIconNames();
        names << QStringLiteral("kvbd");
        for (const QString& name : names) {
            QVERIFY2(QFileInfo::exists(icons + name + QStringLiteral(".svg")), qPrintable(name));
            const QImage image = QIcon(icons + name + QStringLiteral(".svg")).pixmap(32, 32).toImage();
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += image.pixelColor(x, y).alpha() > 0;
            QVERIFY2(drawn > image.width() * image.height() / 10, qPrintable(name));
        }
        {
            kv::TfrmMain w;
            for (const char* item : {"TspNew", "TspCheck", "TspReport", "TbxOpen", "bx6"})
                QVERIFY2(!w.Item(QString::fromUtf8(item))->icon().isNull(), item);
            QVERIFY(w.Item(QStringLiteral("Tbxcascade"))->icon().isNull());
        }
    }

    void busyFlagStopsGuardedCommandsAndClosing() {
        kv::SetInfo().TenderSide = true;
        kv::TfrmMain w;
        w.show();
        kv::BusyFlag() = true;
        w.Item(QStringLiteral("TbxNew"))->trigger(); // would open the attributes dialog
        QVERIFY(!w.LifeCycle().Project());
        QVERIFY(!w.close());
        kv::BusyFlag() = false;
        QVERIFY(w.close());
    }

    void aMissingStateSectionHidesEveryItem() {
        kv::test::WriteFile(kv::Folders().programFolder / "MenuSet.ini",
                            "[Zb_New]\nTbxSaveVisible=1\nTbxSaveEnabled=1\n");
        kv::SetInfo().TenderSide = true;
        kv::TfrmMain w;
        QVERIFY(!w.Item(QStringLiteral("TbxNew"))->isVisible());
        QVERIFY(!w.Item(QStringLiteral("TbxSave"))->isVisible());
        w.ApplyMenuState(true);
        QVERIFY(w.Item(QStringLiteral("TbxSave"))->isVisible());
        QVERIFY(w.Item(QStringLiteral("TbxSave"))->isEnabled());
        QVERIFY(!w.Item(QStringLiteral("TbxNew"))->isVisible());
        std::filesystem::remove(kv::Folders().programFolder / "MenuSet.ini");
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
