// The project window, offscreen, on a real workspace.

#include "editing/ui/uKVGridView.h"
#include "editing/ui/ut_Child.h"
#include "core/u_Global.h"
#include "test_util.h"

#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

using TPrompt = kv::TScriptedChildPrompt;

class TestChild : public QObject {
    Q_OBJECT
    std::unique_ptr<kv::test::TTempDir> dir_;
    kv::TIniFile columns_ = kv::TIniFile::Load(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program/GridColumns.ini");
    TPrompt prompt_;

    kv::TWorkPaths Paths() { return {*dir_ / "work", dir_->path(), dir_->path()}; }

    std::unique_ptr<kv::TfrmChild> Open(bool tender, bool fresh) {
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        auto ws = std::make_unique<kv::TProjectWorkspace>(Paths(), attri, tender, fresh);
        if (fresh)
            ws->AddSubProject("溢洪道");
        return std::make_unique<kv::TfrmChild>(std::move(ws), tender, kv::TProgramSettings{}, kv::TIniFile{}, columns_,
                                               prompt_);
    }

    static QString NameCell(kv::TfrmChild& w, int row) {
        auto* view = w.ViewOfGrid(QStringLiteral("DataViewJZGC"));
        return w.Grid(QStringLiteral("DataViewJZGC"))->Cell(row, view->FieldPosition("项目名称")).toString();
    }

    static void AddBillRow(kv::TfrmChild& w, const QString& name) {
        auto* view = w.ViewOfGrid(QStringLiteral("DataViewJZGC"));
        view->AddRow();
        auto* grid = w.Grid(QStringLiteral("DataViewJZGC"));
        QVERIFY(grid->setData(grid->index(grid->RowCount() - 1, view->FieldPosition("项目名称")), name, Qt::EditRole));
    }

private slots:
    void init() { dir_ = std::make_unique<kv::test::TTempDir>(); }

    void editsSurviveSwitchingSavingAndReopening() {
        {
            auto w = Open(true, true);
            w->show();
            w->SelectSubProject(0);
            AddBillRow(*w, QStringLiteral("土方开挖"));
            w->SelectSubProject(1);
            QCOMPARE(w->CurrentSubProject(), 1);
            QCOMPARE(w->Grid(QStringLiteral("DataViewJZGC"))->RowCount(), 0);
            AddBillRow(*w, QStringLiteral("闸门安装"));
            w->SelectSubProject(0);
            QCOMPARE(NameCell(*w, 0), QStringLiteral("土方开挖"));
            QVERIFY(w->SaveToWorkspace());
        }
        auto w = Open(true, false);
        w->SelectSubProject(0);
        QCOMPARE(NameCell(*w, 0), QStringLiteral("土方开挖"));
        w->SelectSubProject(1);
        QCOMPARE(NameCell(*w, 0), QStringLiteral("闸门安装"));
    }

    // The window opens as the program opens it (the life cycle's host
    // factory), and closes by the program's close question (the life
    // cycle's Close): Cancel keeps it open, Yes saves the project under its name.
    void openingNeedsColumnSettingsAndClosingSaves() {
        kv::TScriptedProjectUi ui;
        ui.attributes = kv::TAttrInput{"某水库", "某县水利局", "123456", "123456", "654321", "654321"};
        kv::TProjectLifeCycle lc(kv::TFolders{dir_->path(), *dir_ / "scratch"}, true, kv::TProgramSettings{}, ui);
        lc.SetHostFactory([this](std::unique_ptr<kv::TProjectWorkspace> ws) -> std::unique_ptr<kv::IProjectHost> {
            return kv::TfrmChild::OpenProjectWindow(std::move(ws), true, kv::TProgramSettings{}, prompt_);
        });
        QVERIFY(!lc.New());
        QVERIFY(!lc.Host());
        QCOMPARE(prompt_.Shown().back().text, std::string("列配置文件不存在,无法打开...."));
        std::filesystem::copy_file(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program/GridColumns.ini",
                                   *dir_ / "GridColumns.ini");
        QVERIFY(lc.New());
        QVERIFY(dynamic_cast<kv::TfrmChild*>(lc.Host()));
        ui.Answer(kv::TPromptButton::Cancel);
        QVERIFY(!lc.Close());
        QVERIFY(lc.Host());
        QCOMPARE(ui.Shown().back().text, std::string("是否保存 [某水库] 工程？"));
        ui.Answer(kv::TPromptButton::Yes);
        QVERIFY(lc.Close());
        QVERIFY(!lc.Host());
        QCOMPARE(ui.Shown().back().text, std::string("工程保存成功！"));
        QVERIFY(std::filesystem::exists(*dir_ / "招标文件/某水库.QX"));
    }

    void marksMainItemsOfBillRowsOnly() {
        auto w = Open(true, true);
        w->SelectSubProject(0);
        AddBillRow(*w, QStringLiteral("a"));
        AddBillRow(*w, QStringLiteral("b"));
        auto* view = w->ViewOfGrid(QStringLiteral("DataViewJZGC"));
        auto* grid = w->Grid(QStringLiteral("DataViewJZGC"));
        grid->SetCell(0, view->FieldPosition("类别"), QStringLiteral("2"));
        grid->SetCell(1, view->FieldPosition("类别"), QStringLiteral("8"));
        for (int r = 0; r < 2; ++r)
            w->MarkMainItemJZ(grid->Cell(r, view->IdentityPosition()).toString().toStdString(), true);
        QVERIFY(!grid->Cell(0, view->FieldPosition("主要清单")).toBool()); // a heading is no bill item
        QVERIFY(grid->Cell(1, view->FieldPosition("主要清单")).toBool());
    }

    void subProjectsCannotDropBelowOne() {
        auto w = Open(true, true);
        prompt_.Answer(kv::TPromptButton::Ok);
        QVERIFY(w->DeleteSubProject(1));
        QCOMPARE(int(w->Workspace().SubProjects().size()), 1);
        QCOMPARE(w->CurrentSubProject(), 0);
        QVERIFY(!w->DeleteSubProject(0));
        QCOMPARE(prompt_.Shown().back().text, std::string("必须保留一个单项工程！"));
        prompt_.name = "新单项";
        QVERIFY(w->NewSubProject());
        QCOMPARE(int(w->Workspace().SubProjects().size()), 2);
        QCOMPARE(w->CurrentSubProject(), 1);
    }

    // The node menu acts on the node that was right-clicked, by side and kind.
    void nodeMenuActsOnTheClickedNode() {
        auto w = Open(true, true);
        w->SelectSubProject(0);
        // The project node (deleting a sub-project builds the tree anew).
        const auto projectNode = [&w] {
            for (int i = 0; i < w->Tree()->topLevelItemCount(); ++i)
                if (w->Tree()->topLevelItem(i)->childCount() > 0)
                    return w->Tree()->topLevelItem(i);
            return static_cast<QTreeWidgetItem*>(nullptr);
        };
        QTreeWidgetItem* project = projectNode();
        QVERIFY(project && project->childCount() == 2);
        auto entry = [&](const char* name) { return w->NodeMenu()->findChild<QAction*>(QString::fromUtf8(name)); };

        w->PrepareNodeMenu(project->child(1));
        QCOMPARE(w->CurrentSubProject(), 1);
        QVERIFY(entry("miRenameSPrj")->isVisible() && entry("miRenameSPrj")->isEnabled());
        QVERIFY(!entry("miNewSPrj")->isEnabled() && !entry("miPrjAttr")->isEnabled());
        prompt_.name = "泄洪洞";
        entry("miRenameSPrj")->trigger();
        QCOMPARE(w->Workspace().SubProjects()[1]->Name, std::string("泄洪洞"));
        QCOMPARE(project->child(1)->text(0), QStringLiteral("泄洪洞"));
        const std::string first = w->Workspace().SubProjects()[0]->Name;

        w->PrepareNodeMenu(project);
        QVERIFY(entry("miNewSPrj")->isEnabled() && !entry("miDeleteSPrj")->isEnabled());
        w->PrepareNodeMenu(project->child(1));
        prompt_.Answer(kv::TPromptButton::Ok);
        entry("miDeleteSPrj")->trigger();
        QCOMPARE(int(w->Workspace().SubProjects().size()), 1);
        QCOMPARE(w->Workspace().SubProjects()[0]->Name, first);

        w->PrepareNodeMenu(w->Tree()->topLevelItem(0));
        QVERIFY(entry("miPrjAttr")->isEnabled());
        prompt_.editAttributes = [](kv::TPrjAttri& a) {
            a.projectName = "某水库二期";
            return true;
        };
        entry("miPrjAttr")->trigger();
        QCOMPARE(prompt_.Shown().back().text, std::string("工程属性修改成功!"));
        QCOMPARE(w->Workspace().Attributes().projectName, std::string("某水库二期"));
        QCOMPARE(projectNode()->text(0), QStringLiteral("某水库二期"));

        // A bidder does not make, rename or delete the tender's sub-projects.
        auto bid = Open(false, true);
        QTreeWidgetItem* bidProject = nullptr;
        for (int i = 0; i < bid->Tree()->topLevelItemCount(); ++i)
            if (bid->Tree()->topLevelItem(i)->childCount() > 0)
                bidProject = bid->Tree()->topLevelItem(i);
        QVERIFY(bidProject);
        bid->PrepareNodeMenu(bidProject->child(0));
        auto bidEntry = [&](const char* name) { return bid->NodeMenu()->findChild<QAction*>(QString::fromUtf8(name)); };
        for (const char* name : {"miNewSPrj", "miDeleteSPrj", "miRenameSPrj", "miPrjAttr"})
            QVERIFY2(!bidEntry(name)->isVisible(), name);
        QVERIFY(bidEntry("miImportSIData")->isEnabled());
    }

    void sidesTreeAndNames() {
        auto bid = Open(false, true);
        bool hasOther = false;
        for (int i = 0; i < bid->Tree()->topLevelItemCount(); ++i)
            hasOther = hasOther || bid->Tree()->topLevelItem(i)->text(0) == QStringLiteral("其他专业项目");
        QVERIFY(hasOther);
        QCOMPARE(bid->GetBidderName(), std::string());
        auto tender = Open(true, true);
        for (int i = 0; i < tender->Tree()->topLevelItemCount(); ++i)
            QVERIFY(tender->Tree()->topLevelItem(i)->text(0) != QStringLiteral("其他专业项目"));
    }

    void locateRowAndMaintenance() {
        auto w = Open(true, true);
        w->SelectSubProject(0);
        AddBillRow(*w, QStringLiteral("a"));
        AddBillRow(*w, QStringLiteral("b"));
        auto* grid = w->Grid(QStringLiteral("DataViewJZGC"));
        w->LocateRow(0, "JZBF", 1);
        QCOMPARE(grid->FocusedRow(), 0);
        w->LocateRow(0, "JZBF", 9); // out of range: the focused row stays
        QCOMPARE(grid->FocusedRow(), 0);
        QCOMPARE(w->LastFocusedGrid(), w->GridView(QStringLiteral("DataViewJZGC")));
        prompt_.password = "wrong";
        const auto shown = prompt_.Shown().size();
        w->AskMaintenance();
        QVERIFY(!kv::MaintenanceMode());
        QCOMPARE(prompt_.Shown().size(), shown);
        prompt_.password = " mwtk7358! ";
        w->AskMaintenance();
        QVERIFY(kv::MaintenanceMode());
        w->AskMaintenance();
        QVERIFY(!kv::MaintenanceMode());
        // Alt+Up reaches the window also from the tree, which moves on Up itself.
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Tree()->setFocus();
        QTest::keyClick(w->Tree(), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(kv::MaintenanceMode());
        QTest::keyClick(w->Tree(), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(!kv::MaintenanceMode());
    }

    void standardDataThroughTheNodeMenu() {
        // The program folder with the interface and decryption libraries.
        kv::test::CopyProgramFolder(dir_->path());
        const std::filesystem::path samples = KVBD_TEST_SAMPLES_DIR;
        auto w = Open(true, true);
        w->resize(1280, 800);
        w->show();
        w->SelectSubProject(0);
        QAction* import = w->NodeMenu()->findChild<QAction*>(QStringLiteral("miImportSIData"));
        QAction* exportData = w->NodeMenu()->findChild<QAction*>(QStringLiteral("miExportSIData"));
        QVERIFY(import && exportData);

        prompt_.importFile = samples / "1-枢纽工程.招标清单";
        import->trigger();
        QCOMPARE(prompt_.Shown().back().text, std::string("导入成功!"));
        auto* grid = w->Grid(QStringLiteral("DataViewJZGC"));
        QVERIFY(grid->RowCount() > 10);
        auto* view = w->ViewOfGrid(QStringLiteral("DataViewJZGC"));
        QCOMPARE(grid->Cell(0, view->FieldPosition("项目名称")).toString(), QStringLiteral("建筑工程"));
        QCOMPARE(w->Workspace().Attributes().guid, std::string("{5C3E9A71-2B84-4F6D-9E15-A07B3C62D9F4}"));
        QVERIFY(!std::filesystem::exists(*dir_ / "IOTemp.db"));
        QVERIFY(std::filesystem::exists(*dir_ / "work/ZB.xml"));
        w->ShowPage(QStringLiteral("CxTSfbfx"));
        if (qEnvironmentVariableIsSet("KVBD_SCREENSHOTS"))
            w->grab().save(QString::fromLocal8Bit(qgetenv("KVBD_SCREENSHOTS")) + QStringLiteral("/import-tender.png"));

        exportData->trigger();
        QCOMPARE(prompt_.Shown().back().text, std::string("导出标准接口数据只能在投标工具中使用！"));
        prompt_.importFile = samples / "没有这个文件.招标清单";
        import->trigger();
        QCOMPARE(prompt_.Shown().back().text, std::string("文件不存在,不能导入!"));
    }
};

QTEST_MAIN(TestChild)
#include "test_child.moc"
