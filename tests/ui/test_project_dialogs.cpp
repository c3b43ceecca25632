// The small windows of the project commands.

#include "shell/u_Archive.h"
#include "shell/ui/u_FrmFile.h"
#include "shell/ui/u_ProjectDialogs.h"
#include "test_util.h"

#include <QLineEdit>
#include <QtTest>

class TestProjectDialogs : public QObject {
    Q_OBJECT
private slots:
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
