// 生成标书 and 刻录 in the main window, and the burn window, offscreen.

#include "core/u_Global.h"
#include "shell/ui/u_FrmCD.h"
#include "shell/ui/ut_Main.h"
#include "test_util.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTotalRule =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Check CheckType=\"JBXXTBZZJ\" Description=\"总价\" "
    "Expression=\"\" Name=\"投标总价\" MustRepear=\"True\"/></Config>";

// KVBD_SHOTS=DIR saves pictures of the windows there (for looking at them).
void Shot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("KVBD_SHOTS");
    if (!dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromUtf8(name) + ".png");
}

} // namespace

class TestGenerateWindow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<kv::test::TTempDir>();
        kv::TFolders f;
        f.programFolder = dir_->path();
        f.scratchFolder = *dir_ / "scratch";
        kv::SetFolders(f);
        f.EnsureFolders();
        kv::test::WriteFile(f.programFolder / "Version.ini", "[SoftVersion]\nVersionNo=3.5.0.1\n");
        for (const char* side : {"招标", "投标"}) {
            kv::test::WriteFile(f.programFolder / "Rule" / side / "CheckConfig.XML", kTotalRule);
            kv::test::WriteFile(f.programFolder / "RuleSpecial" / side / "CheckConfig.XML", kTotalRule);
        }
    }

    // Any attempt counts: 刻录 opens after a generation that failed.
    void generatedCountGrowsAlsoWhenGenerationFails() {
        kv::SetInfo().TenderSide = true;
        const fs::path qx = dir_->path() / "saved/青龙河水库.QX";
        kv::TScriptedProjectUi ui;
        {
            ui.attributes = kv::TAttrInput{"青龙河水库", "青龙县水利局", "1", "1", "2", "2"};
            kv::TProjectLifeCycle lc(kv::Folders(), true, {}, ui);
            QVERIFY(lc.New());
            ui.saveFile = qx;
            QVERIFY(lc.Save());
            ui.Answer(kv::TPromptButton::No);
            QVERIFY(lc.Close());
        }
        kv::TfrmMain w;
        w.CommandUi = &ui;
        QVERIFY(w.LifeCycle().OpenForDevelopment(qx));
        for (const char* name : {"TbxWrite", "TspFile", "TBXBS"}) // no MenuSet.ini here: all disabled
            w.Item(QString::fromUtf8(name))->setEnabled(true);
        w.Item(QStringLiteral("TbxWrite"))->trigger();
        QCOMPARE(ui.Shown().back().text, std::string("请检查是否已经生成标书！"));
        QCOMPARE(w.GeneratedCount, 0);

        // No PrjInfoConf.xml in the program folder: the project file is written, nothing else.
        const fs::path zbs = dir_->path() / "招标文件/青龙河水库.zbs";
        ui.saveFile = zbs;
        w.Item(QStringLiteral("TspFile"))->trigger();
        QCOMPARE(w.GeneratedCount, 1);
        QVERIFY(fs::exists(dir_->path() / "招标文件/青龙河水库.QX"));
        QVERIFY(!fs::exists(zbs));
        for (const auto& s : ui.Shown())
            QVERIFY(s.text != "生成标书成功！");
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("SBState2"))->text(),
                 QString::fromStdString((dir_->path() / "招标文件/青龙河水库.QX").string()));
        QCOMPARE(w.LifeCycle().Project()->Attributes().fileTag, std::string("青龙河水库[临时文件]"));
        // Cancelling the save dialog is no attempt.
        ui.saveFile.reset();
        w.Item(QStringLiteral("TBXBS"))->trigger();
        QCOMPARE(w.GeneratedCount, 1);
    }

    // The burn window burns the staged tender file to an image and then offers 完成！.
    void burnWindowBurnsToAnImage() {
        kv::TPrjAttri attri;
        attri.projectName = "青龙河水库";
        attri.fileTag = "青龙河水库";
        kv::TProjectWorkspace ws(kv::TWorkPaths::Of(kv::Folders()), attri, true, true);
        ws.SaveFiles();
        const fs::path image = dir_->path() / "disc.iso";
        kv::TBurnSetup setup{kv::Folders(), true, &ws, "", "hv4739", {"stdio:" + image.string()}};
        kv::TScriptedPrompt prompt;
        kv::TfrmCD window(setup, prompt);
        const fs::path zbs = dir_->path() / "招标文件/青龙河水库.zbs";
        kv::test::WriteFile(zbs, std::string(4096, 'z'));
        window.chooseFile = [&](const fs::path& folder) -> std::optional<fs::path> {
            if (folder != dir_->path() / "招标文件")
                return std::nullopt;
            return zbs;
        };
        window.show();
        QTRY_VERIFY(window.DriveList()->count() > 0);
        QCOMPARE(window.DriveList()->currentData().toString(), QString::fromStdString("stdio:" + image.string()));
        QVERIFY(window.BurnButton()->isEnabled());
        QVERIFY(window.LogMemo()->toPlainText().startsWith(QStringLiteral("开始错误检查.....\n")));
        window.AddButton()->click();
        QVERIFY(window.LogMemo()->toPlainText().contains(QStringLiteral("】   成功....")));
        window.BurnButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Logic().Writing(), 30000);
        QCOMPARE(window.ExitButton()->text(), QStringLiteral("完成！"));
        QVERIFY(window.ExitButton()->isEnabled());
        QVERIFY(window.LogMemo()->toPlainText().endsWith(QStringLiteral("刻录完成.....")));
        QCOMPARE(window.Bar()->value(), window.Bar()->maximum());
        Shot(window, "burn-window");
        window.ExitButton()->click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(fs::file_size(image) > 0);
    }

private:
    std::unique_ptr<kv::test::TTempDir> dir_;
};

QTEST_MAIN(TestGenerateWindow)
#include "test_generate_window.moc"
