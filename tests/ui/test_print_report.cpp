// The batch printing window, offscreen: lists by tree node, preview and
// the print rules.

#include "reports/ui/u_PrintReport.h"
#include "shell/project/u_Workspace.h"
#include "test_util.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace fs = std::filesystem;

class THost : public kv::IReportHost {
public:
    kv::TScriptedPrompt prompt;
    fs::path programFolder;
    std::vector<std::string> shown;
    int printed = 0;
    kv::IUserPrompt& Prompt() override { return prompt; }
    bool MaintenanceMode() override { return false; }
    fs::path ProgramFolder() override { return programFolder; }
    std::string Notes(bool, bool) override { return {}; }
    void ShowPdf(const fs::path& pdf) override { shown.push_back(pdf.filename().string()); }
    bool Print(kv::TLoadedReport&, bool) override { return ++printed, true; }
    void Design(kv::TLoadedReport&, const fs::path&) override {}
};

class TestPrintReport : public QObject {
    Q_OBJECT
    static QStringList Items(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

private slots:
    void listsFollowTheNodeAndPrintWaitsForTheBidFile() {
        kv::test::TTempDir dir;
        kv::test::CopyProgramFolder(dir.path());
        kv::TPrjAttri attri;
        attri.projectName = "某水库";
        const fs::path work = dir / "work";
        kv::TProjectWorkspace ws(kv::TWorkPaths{work, dir / "projects", dir.path()}, attri, false, true);
        ws.AddSubProject("溢洪道工程");
        THost host;
        host.programFolder = dir.path();
        kv::TBatchProject p;
        p.host = &host;
        p.project = &ws.ProjectData();
        p.subProjects = &ws.SubProjects();
        p.projectName = "某水库";
        p.programFolder = dir.path();
        p.projectsFolder = dir / "projects";
        p.workFolder = work;
        p.scratchFolder = dir / "scratch";
        kv::TScriptedPrompt prompt;
        kv::TPrintReport w(p, 0, 1, prompt, true);
        w.show();

        // The bid side shows only its list; the second sub-project is focused.
        QCOMPARE(w.Pages()->count(), 1);
        QCOMPARE(w.Tree()->currentItem()->text(0), QStringLiteral("溢洪道工程"));
        // The sub-project's forms 3 to 18, by number (3-10 after 3-9).
        const QStringList forms = Items(w.List(true));
        QCOMPARE(forms.size(), 16);
        QCOMPARE(forms.front(), QStringLiteral("表3-3 工程量清单计价汇总表"));
        QCOMPARE(forms.indexOf(QStringLiteral("表3-10 工程量清单单价组合表")), 7);
        QCOMPARE(forms.back(), QStringLiteral("表3-18 参与商务标评审的主要材料和设备价格表"));
        w.FocusNode(w.Tree()->topLevelItem(0));
        QCOMPARE(Items(w.List(true)), (QStringList{QStringLiteral("表3-1 封面"), QStringLiteral("表3-2 投标总价")}));
        QCOMPARE(w.List(true)->item(1)->checkState(), Qt::Checked);

        // Preview: the focused entry is rendered and shown.
        w.List(true)->setCurrentRow(1);
        w.Preview();
        QCOMPARE(host.shown.size(), std::size_t(1));
        // No bid file generated yet: nothing prints.
        w.PrintTicked();
        QCOMPARE(prompt.Shown().back().text, std::string("请先生成投标标书再打印"));
        QCOMPARE(host.printed, 0);
        // The other-specialty node lists nothing without attachments.
        w.FocusNode(w.Tree()->topLevelItem(1));
        QVERIFY(Items(w.List(true)).isEmpty());
        w.Preview();
        QCOMPARE(prompt.Shown().back().text, std::string("请选择需要预览的报表"));
    }
};

QTEST_MAIN(TestPrintReport)
#include "test_print_report.moc"
