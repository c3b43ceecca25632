// The small windows of the project commands.

#include "core/u_Archive.h"
#include "shell/ui/u_FrmFile.h"
#include "shell/ui/u_FrmNewProject.h"
#include "core/u_IniFile.h"
#include "packaging/u_EdfFile.h"
#include "packaging/u_OvraPacker.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "test_util.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestProjectDialogs : public QObject {
    Q_OBJECT
private slots:
    void newBidProjectReadsTheTenderFileAndRecordsIt() {
        kv::test::TTempDir dir;
        const std::filesystem::path program = dir / "program", projects = dir / "projects";
        std::filesystem::create_directories(program);
        const std::filesystem::path sample = std::filesystem::path(KVBD_TEST_PROGRAM_DIR) / "samples/示例招标工程.招标文件";
        QVERIFY(std::filesystem::exists(sample));
        kv::TPrjAttri attri;
        kv::TScriptedPrompt prompt;
        std::optional<std::filesystem::path> chosen;
        kv::TFrm_NewProject window(projects, program, attri, prompt, [&] { return chosen; });
        window.show();
        window.Confirm(); // nothing read yet
        QCOMPARE(prompt.Shown().back().text, std::string("招标文件未导入,请先导入招标文件！"));
        QVERIFY(window.result() != QDialog::Accepted);

        // A damaged copy is not a packed file, and without the EDF library it cannot be read.
        std::string bytes = kv::test::ReadFile(sample);
        bytes[bytes.size() / 3] ^= 0x10;
        kv::test::WriteFile(dir / "damaged.招标文件", bytes);
        chosen = dir / "damaged.招标文件";
        window.ImportTenderFile();
        auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("memLog"));
        QVERIFY(log->toPlainText().contains(QStringLiteral("无效招标文件")));

        chosen = sample;
        window.ImportTenderFile();
        QVERIFY(!log->toPlainText().contains(QStringLiteral("无效招标文件"))); // the second file clears the log
        QVERIFY(log->toPlainText().contains(QStringLiteral("招标文件解析完成")));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtName"))->text(), QStringLiteral("青龙河水库除险加固工程"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtCode"))->text(), QStringLiteral("QLSL-2024-SG-01"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtTenderee"))->text(), QStringLiteral("青龙县水利局"));
        if (qEnvironmentVariableIsSet("KVBD_SCREENSHOTS"))
            window.grab().save(QString::fromLocal8Bit(qgetenv("KVBD_SCREENSHOTS")) + QStringLiteral("/new-bid.png"));

        // The EDF form through the EDF library.
        const std::string lib = "libOvra.DataBase.Operate.so";
        std::filesystem::copy_file(std::filesystem::path(KVBD_TEST_PROGRAM_DIR) / lib, program / lib);
        kv::TEdfContent edf;
        edf.params = {{"DocumentIdentifier", "{EDF-1}"}, {"DocumentVersion", "2"}};
        edf.streams = {{"summary", "<Summary><Item MarkCode=\"Prj_ProjectName\" Content=\"补充工程\"/>"
                                   "<Item MarkCode=\"Prj_TendereeNo\" Content=\"BC-01\"/>"
                                   "<Item MarkCode=\"Prj_BuildCompany\" Content=\"某局\"/></Summary>"},
                       {"BUSINESS_QX", "qx bytes"}};
        kv::WriteEdfFile(dir / "补充.补充文件", edf);
        chosen = dir / "补充.补充文件";
        window.ImportTenderFile();
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtName"))->text(), QStringLiteral("补充工程"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtCode"))->text(), QStringLiteral("BC-01"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtTenderee"))->text(), QStringLiteral("某局"));
        QCOMPARE(kv::test::ReadFile(projects / "投标文件" / "补充.QX"), std::string("qx bytes"));

        chosen = sample;
        window.ImportTenderFile();
        window.Confirm();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(window.ProjectFile());
        QCOMPARE(window.ProjectFile()->filename().string(), std::string("示例招标工程.QX"));
        QCOMPARE(attri.projectName, std::string("青龙河水库除险加固工程"));
        QCOMPARE(attri.tenderProjectId, std::string("{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}"));
        const kv::TIniFile version = kv::TIniFile::Load(program / "Version.ini");
        QCOMPARE(version.ReadString("ZBFileInfo", "ProjectName"), std::string("青龙河水库除险加固工程"));
        QCOMPARE(version.ReadString("ZBFileInfo", "Version"), std::string("1.0"));
        QVERIFY(kv::test::ReadFile(program / "BusConf.xml").find("prjid=\"{8E41A3C2-5D07-4B9A-A6F1-3C92E7D05B14}\"") !=
                std::string::npos);
    }

    void attributesDialogChecksInOrderAndKeepsMaskedPasswords() {
        kv::TPrjAttri attri;
        kv::TScriptedPrompt prompt;
        kv::TfrmPrjAttr dialog(attri, true, nullptr, &prompt);
        dialog.show();
        dialog.Confirm(); // everything blank: the project name is named first
        QCOMPARE(prompt.Shown().back().text, std::string("请填写【工程名称】信息！"));
        QCOMPARE(dialog.focusWidget(), dialog.Field(kv::TAttrField::ProjectName));
        dialog.Field(kv::TAttrField::ProjectName)->setText(QStringLiteral("某水库"));
        dialog.Field(kv::TAttrField::Owner)->setText(QStringLiteral("某局"));
        dialog.Field(kv::TAttrField::Password)->setText(QStringLiteral("1"));
        dialog.Field(kv::TAttrField::PasswordAgain)->setText(QStringLiteral("2"));
        dialog.Confirm();
        QCOMPARE(prompt.Shown().back().text, std::string("工程密码两次输入不一致！"));
        QVERIFY(dialog.result() != QDialog::Accepted);
        dialog.Field(kv::TAttrField::PasswordAgain)->setText(QStringLiteral("1"));
        dialog.Field(kv::TAttrField::LockPassword)->setText(QStringLiteral("9"));
        dialog.Field(kv::TAttrField::LockPasswordAgain)->setText(QStringLiteral("9"));
        dialog.Confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(attri.CheckPassword("1"));
        // Editing shows masks; leaving them keeps the passwords.
        kv::TfrmPrjAttr edit(attri, false, nullptr, &prompt);
        QCOMPARE(edit.Field(kv::TAttrField::ProjectName)->text(), QStringLiteral("某水库"));
        edit.Confirm();
        QCOMPARE(edit.result(), int(QDialog::Accepted));
        QVERIFY(attri.CheckPassword("1"));
        QVERIFY(attri.CheckLockPassword("9"));
    }

    void subProjectNameMustNotBeBlank() {
        kv::TScriptedPrompt prompt;
        kv::TfrmInputSPrjName dialog(QStringLiteral("  大坝  "), nullptr, &prompt);
        QCOMPARE(dialog.Name(), QStringLiteral("大坝"));
        dialog.Edit()->setText(QStringLiteral("   "));
        dialog.Confirm();
        QCOMPARE(prompt.Shown().back().text, std::string("单项工程名称不能为空！"));
        QVERIFY(dialog.result() != QDialog::Accepted);
    }

    void packsAndUnpacksOnAWorkerThread() {
        kv::test::TTempDir dir;
        kv::test::WriteFile(dir / "a/工程.QX", std::string(300000, 'q'));
        kv::test::WriteFile(dir / "a/BusConf.xml", "<bus/>");
        const auto target = dir / "out/bid.tbs";
        std::filesystem::create_directories(target.parent_path());
        kv::test::WriteFile(target, "old");
        kv::TFrmFile window;
        QVERIFY(window.Pack({dir / "a/工程.QX", dir / "a/BusConf.xml"}, target, "hv4739"));
        QVERIFY(!std::filesystem::exists(target.string() + ".bak"));
        kv::TArchiveReader reader(target);
        QCOMPARE(int(reader.Entries().size()), 2);
        QCOMPARE(reader.Entries()[0].name, std::string("工程.QX"));
        QVERIFY(window.Unpack(target, dir / "back", "hv4739"));
        QCOMPARE(kv::test::ReadFile(dir / "back/BusConf.xml"), std::string("<bus/>"));
        // A wrong password fails with the worker's message and writes nothing.
        QVERIFY(!window.Unpack(target, dir / "bad", "wrong"));
        QVERIFY(window.LastError().startsWith(QStringLiteral("解压失败！失败原因：")));
        // A file that cannot be read: the old target comes back.
        QVERIFY(!window.Pack({dir / "missing.QX"}, target, "hv4739"));
        QVERIFY(window.LastError().startsWith(QStringLiteral("压缩失败！失败原因：")));
        kv::TArchiveReader again(target);
        QCOMPARE(int(again.Entries().size()), 2);
    }

    void versionNoticeAndProgress() {
        kv::TVersionInfo program, file;
        file.VersionNo = "3.5.0.7";
        QCOMPARE(kv::Tfrm_UpdateProgram(program, file, true).Notice(), QStringLiteral("当前版本不一致,但可以兼容使用，建议更新"));
        QCOMPARE(kv::Tfrm_UpdateProgram(program, file, false).Notice(),
                 QStringLiteral("主程序版本与文件版本不一致，请下载相应的程序打开此文件"));
        kv::TfrmProgress progress;
        progress.Start(QStringLiteral("初始化相应配置..."), 10);
        progress.Step(5);
        QCOMPARE(progress.Position(), 5);
        progress.Step(5); // wraps at the maximum
        QCOMPARE(progress.Position(), 0);
        progress.Finish();
        kv::TProcessBar bar;
        bar.Start(100);
        bar.SetComplete(150);
        QCOMPARE(bar.Complete(), 100);
        QCOMPARE(kv::QtFilter("QX文件（*.zbs;*.QX）|*.zbs;*.QX"), QStringLiteral("QX文件（*.zbs;*.QX） (*.zbs *.QX)"));
    }
};

QTEST_MAIN(TestProjectDialogs)
#include "test_project_dialogs.moc"
