// The check result window, offscreen, over a real project window: runs,
// grade, details, filter, locating a finding, correction and the busy flag.

#include "checks/ui/ut_CheckResult.h"
#include "editing/ui/ut_Child.h"
#include "core/u_Archive.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace fs = std::filesystem;

class TestCheckResult : public QObject {
    Q_OBJECT
    std::unique_ptr<kv::test::TTempDir> dir_;
    kv::TScriptedChildPrompt childPrompt_;
    kv::TScriptedPrompt prompt_;
    std::unique_ptr<kv::TfrmChild> child_;

    // The sample bid project with a third sub-project (a copy of the first),
    // and in each sub-project's building bill a first item whose 建安合价 is
    // one yuan off.
    void OpenSample() {
        kv::test::CopyProgramFolder(dir_->path());
        const fs::path work = *dir_ / "work";
        kv::TArchiveReader(*dir_ / "samples/示例招标工程.QX").ExtractAll(work, {});
        kv::TPrjAttri attri;
        attri.projectName = "示例工程";
        auto ws = std::make_unique<kv::TProjectWorkspace>(kv::TWorkPaths{work, dir_->path(), dir_->path()}, attri,
                                                          false, false);
        QCOMPARE(int(ws->SubProjects().size()), 2);
        kv::TSPrjData& third = ws->AddSubProject("泄洪洞工程");
        ws->SubProjects()[0]->DataBase->SaveAll();
        fs::copy_file(ws->SubProjects()[0]->FileName, third.FileName, fs::copy_options::overwrite_existing);
        third.DataBase = std::make_unique<kv::TKVDataBase>(third.FileName);
        third.DataBase->LoadAll();
        for (auto& sub : ws->SubProjects()) {
            auto& bills = sub->DataBase->JZGC;
            for (int i = 0; i < bills.Count(); ++i)
                if (std::get<std::string>(bills.Item(i)->Get("类别")) == "8") {
                    const double total = std::get<double>(bills.Item(i)->Get("建安合价"));
                    bills.Item(i)->Set("建安合价", total + 1);
                    break;
                }
        }
        child_ = std::make_unique<kv::TfrmChild>(
            std::move(ws), false, kv::TProgramSettings{}, kv::TIniFile{},
            kv::TIniFile::Load(*dir_ / "GridColumns.ini"), childPrompt_);
        child_->resize(1280, 800);
        child_->show();
    }

    kv::TfrmCheckResult* OpenWindow(int kind) {
        return kv::TfrmCheckResult::Open({child_.get(), child_.get(), &child_->Workspace(), false, dir_->path()},
                                         kind, &prompt_);
    }

    // Finding nodes of the detail tree below `node`.
    static void Findings(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (node->child(i)->text(9) == QStringLiteral("1"))
                out.push_back(node->child(i));
            Findings(node->child(i), out);
        }
    }

private slots:
    void init() { dir_ = std::make_unique<kv::test::TTempDir>(); }
    void cleanup() {
        delete kv::TfrmCheckResult::Current();
        child_.reset();
        kv::BusyFlag() = false;
    }

    void gradeFollowsTheShareOfChecksWithFindings() {
        struct Case {
            int withFindings;
            int grade;
            const char* text;
        } cases[] = {{0, 0, "优"}, {1, 1, "优"}, {3, 2, "良"}, {5, 3, "差"}};
        std::vector<std::string> types;
        for (int i = 0; i < 10; ++i)
            types.push_back("C" + std::to_string(i));
        for (const auto& c : cases) {
            kv::TCheckResultStore store;
            kv::TCheckResultList whole, sub;
            for (int i = 0; i < c.withFindings; ++i) {
                auto f = std::make_unique<kv::TCheckResult>();
                f->CheckType = types[static_cast<std::size_t>(i)];
                sub.emplace_back("JZBF", std::move(f));
            }
            // A finding of an ordinary check in the whole-project run does not count.
            auto stray = std::make_unique<kv::TCheckResult>();
            stray->CheckType = types[9];
            whole.emplace_back("JBXX", std::move(stray));
            store.Add("基本信息", whole);
            store.Add("大坝工程", sub);
            const kv::TCheckSummary s = kv::SummarizeChecks(store, types);
            QCOMPARE(s.total, 10);
            QCOMPARE(s.problems, c.withFindings);
            QCOMPARE(s.grade, c.grade);
            QCOMPARE(std::string(kv::CheckGradeText(s.grade)), std::string(c.text));
        }
        // JBXXTBZZJ counts from the whole-project run only.
        kv::TCheckResultStore store;
        kv::TCheckResultList whole, sub;
        auto total = std::make_unique<kv::TCheckResult>();
        total->CheckType = "JBXXTBZZJ";
        sub.emplace_back("JBXX", std::make_unique<kv::TCheckResult>(*total));
        store.Add("基本信息", whole);
        store.Add("大坝工程", sub);
        QVERIFY(!kv::CheckHasFindings(store, "JBXXTBZZJ"));
        store.Clear();
        whole.emplace_back("JBXX", std::move(total));
        store.Add("基本信息", whole);
        QVERIFY(kv::CheckHasFindings(store, "JBXXTBZZJ"));
    }

    void runsLocatesAndCorrects() {
        OpenSample();
        kv::TfrmCheckResult* w = OpenWindow(0);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("计算性检查"));
        QCOMPARE(w->IndexTree()->topLevelItem(0)->child(0)->text(6), QStringLiteral("待检"));
        QVERIFY(w->ReviseButton()->isHidden());
        w->RunChecks();
        QVERIFY(!kv::BusyFlag());
        QCOMPARE(w->CheckButton()->text(), QStringLiteral("重新检查"));

        // "基本信息" and one run per sub-project, by name.
        const auto& entries = kv::CheckResultStore().Entries();
        QCOMPARE(int(entries.size()), 4);
        QCOMPARE(entries[3].name, std::string("泄洪洞工程"));
        QTreeWidgetItem* root = w->DetailTree()->topLevelItem(0);
        QStringList subs;
        for (int i = 0; i < root->childCount(); ++i)
            subs << root->child(i)->text(1);
        for (const auto& sub : child_->Workspace().SubProjects())
            QVERIFY2(subs.contains(QString::fromStdString(sub->Name)), sub->Name.c_str());
        QVERIFY(w->Summary().problems > 0);
        QVERIFY(w->ResultLabel()->text().startsWith(QStringLiteral("你的工程检查状况为:")));
        QCOMPARE(w->TipsLabel()->text(), QStringLiteral("检查完毕。总检查 %1 项，其中 %2 项有问题。")
                                             .arg(w->Summary().total)
                                             .arg(w->Summary().problems));
        QVERIFY(!w->LeftPicture().isEmpty());
        QVERIFY(!w->ReviseButton()->isHidden());

        // The filter lists the findings of one check only.
        w->Filter()->setCurrentIndex(w->Filter()->findText(QStringLiteral("清单建安合价计算")));
        std::vector<QTreeWidgetItem*> found;
        Findings(w->DetailTree()->topLevelItem(0), found);
        QCOMPARE(int(found.size()), 3); // one wrong item in each sub-project
        for (auto* f : found)
            QCOMPARE(f->text(2), QStringLiteral("QDJAFHJ"));

        // A double click on the second sub-project's finding shows its row.
        QTreeWidgetItem* second = nullptr;
        for (auto* f : found)
            if (f->text(11) == QStringLiteral("1"))
                second = f;
        QVERIFY(second);
        w->LocateFinding(second);
        QCOMPARE(child_->CurrentSubProject(), 1);
        kv::TGridModel* grid = child_->Grid(QStringLiteral("DataViewJZGC"));
        QCOMPARE(grid->FocusedRow(), second->text(3).toInt() - 1);
        const int column = child_->ViewOfGrid(QStringLiteral("DataViewJZGC"))->FieldPosition("建安合价");
        const double wrong = grid->Cell(grid->FocusedRow(), column).toDouble();

        if (qEnvironmentVariableIsSet("KVBD_SCREENSHOTS")) {
            const QString folder = QString::fromLocal8Bit(qgetenv("KVBD_SCREENSHOTS"));
            w->Filter()->setCurrentIndex(0);
            w->Pages()->setCurrentIndex(0);
            w->grab().save(folder + QStringLiteral("/check-index.png"));
            w->Pages()->setCurrentIndex(1);
            w->grab().save(folder + QStringLiteral("/check-details.png"));
        }

        // Correction of the current sub-project, then a new run finds nothing there.
        QVERIFY(w->Revise());
        QCOMPARE(prompt_.Shown().back().text, std::string("修正完成，请重新检查!"));
        QVERIFY(grid->Cell(grid->FocusedRow(), column).toDouble() != wrong);
        w->RunChecks();
        for (const auto& [table, f] : kv::CheckResultStore().Entries()[2].findings)
            QVERIFY2(f->CheckType != "QDJAFHJ", f->Name.c_str());
    }

    void busyFlagHoldsTheWindows() {
        OpenSample();
        kv::TfrmCheckResult* w = OpenWindow(1);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("规范性检查"));
        kv::TfrmMain main;
        kv::BusyFlag() = true; // as during a run
        QVERIFY(!w->close());
        QVERIFY(!main.close());
        // 新建 does nothing: no window of its own comes up (one that did is
        // closed again, and the test fails).
        bool opened = false;
        QTimer::singleShot(300, this, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
        QAction* newProject = main.Item(QStringLiteral("TspNew"));
        newProject->setEnabled(true);
        newProject->setVisible(true);
        newProject->trigger();
        QTest::qWait(400);
        QVERIFY(!opened);
        kv::BusyFlag() = false;
        QVERIFY(w->close());
    }

    void missingRulesOpenNothing() {
        OpenSample();
        fs::remove_all(*dir_ / "RuleSpecial");
        QVERIFY(!OpenWindow(1));
        QCOMPARE(prompt_.Shown().back().text, "缺失[" + (*dir_ / "RuleSpecial/投标").string() + "]文件夹");
    }
};

QTEST_MAIN(TestCheckResult)
#include "test_check_result.moc"
