// The main window shows the edition's side.

#include "core/u_Global.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>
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
            const QImage image =
                QIcon(icons + name + QStringLiteral(".svg")).pixmap(32, 32).toImage();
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

    // The menu bar and the toolbar as users know them: each item's name,
    // caption and shortcut in order ("-" a separator).
    void menusAndToolbarHoldTheCommandsInOrder() {
        kv::SetInfo().TenderSide = true;
        kv::TfrmMain w;
        const auto describe = [](const QList<QAction*>& actions) {
            QStringList out;
            for (const QAction* a : actions) {
                QString item =
                    a->isSeparator() ? QStringLiteral("-") : a->objectName() + ' ' + a->text();
                if (!a->shortcut().isEmpty())
                    item += ' ' + a->shortcut().toString(QKeySequence::PortableText);
                out << item;
            }
            return out.join('|');
        };
        QStringList menus;
        for (const QAction* m : w.menuBar()->actions())
            menus << m->text() + ": " + describe(m->menu()->actions());
        QCOMPARE(
            menus.join('\n'),
            QStringLiteral(
                "文件: TbxNew 新建 Ctrl+N|TbxOpen 打开 Ctrl+O|TbxMeunSet 菜单设置|TbxFrmSet "
                "插页设置|"
                "TbxRowSet 列设置|-|TbxSave 保存 Ctrl+S|TbxClose 关闭|TBXBS 生成标书|"
                "TbxSaveF 保存标书|TbxExport 导出标书|TbxImport 导入标书|-|TbxExit 退出 Ctrl+Q\n"
                "刻录: TbxWrite 刻录\n"
                "报表: SpTBXSubmenuItem1 招标报表|SpTBXSubmenuItem2 投标报表\n"
                "窗口: Tbxcascade 层叠窗口|TbxHorizontal 水平排列|TbxVertical 垂直排列\n"
                "帮助: TbxHelp 帮助 F1|TbxHomePage 公司主页 Ctrl+H|TbxUpdate 检查更新|bx6 关于 "
                "Ctrl+A"));
        auto* toolbar = w.findChild<QToolBar*>(QStringLiteral("stbTopMenu"));
        QVERIFY(toolbar);
        QCOMPARE(
            describe(toolbar->actions()),
            QStringLiteral(
                "TspNew 新建|TspOpen 打开|TspSave 保存|TspColse 关闭|TspImport 导入标准接口数据|"
                "TspImportOther 导入其他专业组价明细|TspExport 导出标准接口数据|TspSetPS 设置评审|"
                "TspCalCheck 计算性检查|TspCheck 规范性检查|TspFile 生成标书|TspKL 刻录|"
                "TspReport 报表打印|TspDH 项目导航栏|TspBrowserPDF 浏览PDF|TspExit 退出"));
        QCOMPARE(w.Item(QStringLiteral("SpTBXSubmenuItem1"))->menu(), w.ReportMenu(true));
        QCOMPARE(w.Item(QStringLiteral("SpTBXSubmenuItem2"))->menu(), w.ReportMenu(false));
    }

    // Without a project, the commands that need one say why or do nothing.
    void commandsWithoutAProjectSayWhy_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("said");
        QTest::newRow("calculation") << "TspCalCheck"
                                     << "请首先打开工程项目，才能进行检查!";
        QTest::newRow("conformity") << "TspCheck"
                                    << "请首先打开工程项目，才能进行检查!";
        QTest::newRow("evaluation") << "TspSetPS"
                                    << "请首先打开工程项目，才能进行详细评审设置";
        QTest::newRow("reports") << "TspReport"
                                 << "请首先打开工程项目";
        QTest::newRow("save") << "TspSave"
                              << "";
        QTest::newRow("save tender file") << "TbxSaveF"
                                          << "";
        QTest::newRow("close") << "TbxClose"
                               << "";
        QTest::newRow("generate") << "TspFile"
                                  << "";
        QTest::newRow("standard import") << "TspImport"
                                         << "";
        QTest::newRow("other import") << "TspImportOther"
                                      << "";
    }

    void commandsWithoutAProjectSayWhy() {
        QFETCH(QString, item);
        QFETCH(QString, said);
        kv::TScriptedProjectUi ui;
        kv::TfrmMain w;
        w.CommandUi = &ui;
        int checks = 0;
        w.OpenChecks = [&checks](int) { ++checks; };
        w.Item(item)->setEnabled(true); // no MenuSet.ini here: all disabled
        w.Item(item)->trigger();
        QCOMPARE(checks, 0);
        if (said.isEmpty()) {
            QVERIFY(ui.Shown().empty());
        } else {
            QCOMPARE(ui.Shown().size(), size_t(1));
            QCOMPARE(QString::fromStdString(ui.Shown()[0].text), said);
            QCOMPARE(ui.Shown()[0].caption, std::string("提示"));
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
