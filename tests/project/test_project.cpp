// Project attributes, project files and the project commands.

#include "shell/project/u_LifeCycle.h"
#include "core/u_Archive.h"
#include "core/u_Codec.h"
#include "packaging/u_EdfFile.h"
#include "packaging/u_TenderFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace fs = std::filesystem;

namespace kv {
namespace {

TEST(Attributes, ArrRoundTripKeepsHashesNotPasswords) {
    test::TTempDir dir;
    TPrjAttri a;
    a.owner = "某县水利局";
    a.projectName = "某水库除险加固工程";
    a.SetPassword("123456");
    a.SetLockPassword("654321");
    a.fileTag = "tag";
    a.machineInfo = "carried;cpu;board;disk;mac";
    WriteAttrFile(dir / "ATemp.arr", a);
    const std::string bytes = test::ReadFile(dir / "ATemp.arr");
    EXPECT_EQ(bytes.find("123456"), std::string::npos);
    EXPECT_NE(bytes.find(Utf8ToGbk("某水库除险加固工程")), std::string::npos);
    const TPrjAttri b = ReadAttrFile(dir / "ATemp.arr", false);
    EXPECT_EQ(b.owner, a.owner);
    EXPECT_EQ(b.projectName, a.projectName);
    EXPECT_TRUE(b.CheckPassword("123456"));
    EXPECT_FALSE(b.CheckPassword("12345"));
    EXPECT_TRUE(b.CheckLockPassword("654321"));
    EXPECT_EQ(b.carriedItem, "carried");
    EXPECT_EQ(ReadAttrFile(dir / "ATemp.arr", true).carriedItem, "");
}

std::string ArrBytes(std::uint8_t first, const std::vector<std::string>& texts) {
    std::string out;
    out += static_cast<char>(first);
    out += '\0';
    for (const auto& t : texts) {
        const std::string gbk = Utf8ToGbk(t);
        const std::uint32_t n = static_cast<std::uint32_t>(gbk.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += gbk;
    }
    return out;
}

TEST(Attributes, OlderFilesAndDamagedFiles) {
    test::TTempDir dir;
    // Clear-text passwords of an older file still open it; first byte 0: no owner.
    test::WriteFile(dir / "a.arr", ArrBytes(0, {"密码1", "lock", "工程", "", "", "", "ignored owner"}));
    const TPrjAttri a = ReadAttrFile(dir / "a.arr", true);
    EXPECT_TRUE(a.CheckPassword("密码1"));
    EXPECT_FALSE(a.CheckPassword("密码"));
    EXPECT_EQ(a.owner, "");
    EXPECT_EQ(a.projectName, "工程");
    std::string damaged = ArrBytes(1, {"a", "b"});
    damaged += "\xFF\xFF\xFF\x7F";
    test::WriteFile(dir / "b.arr", damaged);
    EXPECT_THROW(ReadAttrFile(dir / "b.arr", true), EAttrFileError);
}

TEST(Attributes, DialogRules) {
    struct Case {
        TAttrInput in;
        std::string message;
        TAttrField focus;
    } cases[] = {
        {{"", "", "p", "p", "l", "l"}, "请填写【工程名称】信息！", TAttrField::ProjectName},
        {{"工程", " ", "p", "p", "l", "l"}, "请填写【建设单位】信息！", TAttrField::Owner},
        {{"a/b", "o", "p", "p", "l", "l"}, "工程名称不能包含如下特殊字符,\r\n\\/\":?<>*|[]", TAttrField::ProjectName},
        {{"a", "o", "", "p", "l", "l"}, "请输入工程密码", TAttrField::Password},
        {{"a", "o", "p", "", "l", "l"}, "再次请输入工程密码", TAttrField::PasswordAgain},
        {{"a", "o", "p", "q", "l", "l"}, "工程密码两次输入不一致！", TAttrField::PasswordAgain},
        {{"a", "o", "p", "p", "l", "m"}, "清单锁定密码两次输入不一致！", TAttrField::LockPasswordAgain},
        {{"a", "o", "p", "p", "l", "l"}, "", TAttrField::None},
    };
    for (const auto& c : cases) {
        const TAttrCheck r = CheckAttrInput(c.in);
        EXPECT_EQ(r.message, c.message) << c.in.projectName;
        EXPECT_EQ(r.focus, c.focus) << c.in.projectName;
    }
    TPrjAttri a;
    ApplyAttrInput({" 工程 ", " 单位 ", "old", "old", "lock", "lock"}, a);
    ApplyAttrInput({"工程2", "单位", "******", "******", "new", "new"}, a); // "*" keeps the password
    EXPECT_EQ(a.projectName, "工程2");
    EXPECT_TRUE(a.CheckPassword("old"));
    EXPECT_TRUE(a.CheckLockPassword("new"));
}

TEST(Versions, CheckTable) {
    struct Case {
        const char* program;
        const char* file;
        TVersionCheck result;
    } cases[] = {{"3.5.0.1", "3.5.0.7", TVersionCheck::Compatible},
                 {"3.5.0.1", "3.5.1.0", TVersionCheck::Incompatible},
                 {"3.5", "3.5", TVersionCheck::Incompatible},
                 {"3.5.0.1", "3.5", TVersionCheck::Incompatible},
                 {"3.5.0.7", "3.5.0.1", TVersionCheck::Same},
                 {"3.5.0.1", "3.5.0.1", TVersionCheck::Same},
                 {"3.5.0.x", "3.5.0.2", TVersionCheck::Compatible}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckVersion(c.program, c.file), c.result) << c.program << " " << c.file;
}

// A program folder of its own, the tender edition, and scripted answers.
class LifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        folders.programFolder = home.path();
        folders.scratchFolder = home / "scratch";
        folders.EnsureFolders();
        test::WriteFile(home / "Version.ini", "[SoftVersion]\nVersionNo=3.5.0.1\n");
        ui.attributes = TAttrInput{"某水库除险加固工程", "某县水利局", "123456", "123456", "654321", "654321"};
    }

    std::unique_ptr<TProjectLifeCycle> Make(bool tender = true) {
        return std::make_unique<TProjectLifeCycle>(folders, tender, TProgramSettings{}, ui);
    }

    // A new tender project with a row in each of two sub-projects, saved to `file`.
    void CreateAndSave(const fs::path& file) {
        auto lc = Make();
        ASSERT_TRUE(lc->New());
        auto* p = lc->Project();
        p->SubProjects().front()->DataBase->JZGC.Add();
        p->SubProjects().front()->DataBase->JZGC.Item(0)->Set("项目名称", std::string("土方开挖"));
        p->AddSubProject("溢洪道工程").DataBase->GCHZ.Add();
        p->ProjectData().JBXX.Add();
        p->ProjectData().JBXX.Item(0)->Set("项目名称", std::string("工程名称"));
        p->ProjectData().JBXX.Item(0)->Set("内容", std::string("某水库除险加固工程"));
        p->tenderNotes = "<p>招标说明</p>";
        ui.saveFile = file;
        ASSERT_TRUE(lc->Save());
        ui.Answer(TPromptButton::No);
        ASSERT_TRUE(lc->Close());
    }

    const std::string& LastInfo() const { return ui.Shown().back().text; }

    test::TTempDir home;
    TFolders folders;
    TScriptedProjectUi ui;
};

TEST_F(LifeCycle, NewSaveCloseOpenKeepsEverything) {
    const fs::path file = home / "招标文件/某水库除险加固工程.QX";
    CreateAndSave(file);
    const auto& shown = ui.Shown();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const auto& s) { return s.text.rfind("工程保存成功！耗时:", 0) == 0; }));
    EXPECT_TRUE(fs::is_empty(folders.ProjectsFolder())); // closing empties the scratch

    // Exactly the files the project consists of.
    TArchiveReader reader(file);
    std::vector<std::string> names;
    for (const auto& e : reader.Entries())
        names.push_back(e.name);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"ATemp.zb", "ATemp.tb", "FLSZ.ini", "ATemp.arr", "Version.ini"}));
    // {GUID}.dat: the sub-project's file under its GUID.
    EXPECT_TRUE(std::regex_match(names[5], std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.dat)")))
        << names[5];
    EXPECT_EQ(names[7], "ATemp.xml");
    EXPECT_EQ(names[8], "Info.ini");

    auto lc = Make();
    ui.openFile = file;
    ui.password = "123456";
    ASSERT_TRUE(lc->Open());
    auto* p = lc->Project();
    ASSERT_EQ(p->SubProjects().size(), 2u);
    EXPECT_EQ(std::get<std::string>(p->SubProjects()[0]->DataBase->JZGC.Item(0)->Get("项目名称")), "土方开挖");
    EXPECT_EQ(p->SubProjects()[1]->Name, "溢洪道工程");
    EXPECT_EQ(p->SubProjects()[1]->DataBase->GCHZ.Count(), 1);
    EXPECT_EQ(p->GetProjectName(), "某水库除险加固工程");
    EXPECT_EQ(p->Attributes().owner, "某县水利局");
    EXPECT_EQ(p->tenderNotes, "<p>招标说明</p>");
    EXPECT_EQ(ui.shownFile, file);
}

TEST_F(LifeCycle, WrongPasswordAndCancelOpenNothing) {
    const fs::path file = home / "p.QX";
    CreateAndSave(file);
    auto lc = Make();
    ui.openFile = file;
    ui.password = "wrong";
    EXPECT_FALSE(lc->Open());
    EXPECT_EQ(LastInfo(), "请输入正确的密码！");
    EXPECT_EQ(lc->Project(), nullptr);
    const auto shown = ui.Shown().size();
    ui.password.reset();
    EXPECT_FALSE(lc->Open());
    EXPECT_EQ(ui.Shown().size(), shown); // cancelled: nothing said
    ui.openFile = home / "x.zbs.txt";
    EXPECT_FALSE(lc->Open());
    EXPECT_EQ(LastInfo(), "不能打开此文件！");
}

// A project file whose Version.ini or ATemp.xml has been changed.
fs::path Doctor(const fs::path& file, const fs::path& out, const std::string& version, bool dropType) {
    test::TTempDir unpack;
    TArchiveReader(file).ExtractAll(unpack.path(), {});
    test::WriteFile(unpack / "Version.ini", "[SoftVersion]\nVersionNo=" + version + "\n");
    if (dropType) {
        std::string xml = test::ReadFile(unpack / "ATemp.xml");
        xml.replace(xml.find(" prjtype=\"sl\""), 13, "");
        test::WriteFile(unpack / "ATemp.xml", xml);
    }
    TArchiveWriter w(out);
    w.AddFolder(unpack.path(), true);
    w.Commit();
    return out;
}

TEST_F(LifeCycle, VersionAndTypeChecks) {
    const fs::path file = home / "v.QX";
    CreateAndSave(file);
    struct Case {
        const char* version;
        bool dropType;
        bool opens;
        std::vector<std::string> dialogs;
        const char* message;
    } cases[] = {
        {"3.5.0.7", false, true, {"compatible"}, nullptr},
        {"3.5.1.0", false, false, {"incompatible"}, nullptr},
        {"3.5", false, false, {"incompatible"}, nullptr},
        {"3.5.0.1", false, true, {}, nullptr},
        {"3.5.0.1", true, false, {}, "不能打开此文件，可能是文件版本与制作软件不匹配！"},
    };
    for (const auto& c : cases) {
        ui.versionDialogs.clear();
        auto lc = Make();
        ui.openFile = Doctor(file, home / "doctored.QX", c.version, c.dropType);
        ui.password = "123456";
        EXPECT_EQ(lc->Open(), c.opens) << c.version;
        EXPECT_EQ(ui.versionDialogs, c.dialogs) << c.version;
        if (c.message) {
            EXPECT_EQ(LastInfo(), c.message);
        }
        if (lc->Project()) {
            ui.Answer(TPromptButton::No);
            lc->Close();
        }
    }
}

TEST_F(LifeCycle, SaveOverwritesSilentlyExportAsks) {
    const fs::path file = home / "s.QX";
    CreateAndSave(file);
    auto lc = Make();
    ui.openFile = file;
    ui.password = "123456";
    ASSERT_TRUE(lc->Open());
    const auto asked = [&] {
        int n = 0;
        for (const auto& s : ui.Shown())
            n += s.kind == "yesno";
        return n;
    };
    ui.saveFile = file;
    EXPECT_TRUE(lc->Save());
    EXPECT_TRUE(lc->Save());
    EXPECT_EQ(asked(), 0);

    const fs::path exported = home / "投标文件/e.QX";
    ui.saveFile = exported;
    EXPECT_TRUE(lc->Export());
    EXPECT_EQ(LastInfo(), "导出标书成功！");
    EXPECT_EQ(asked(), 0);
    test::WriteFile(exported, "old");
    EXPECT_FALSE(lc->Export());
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(test::ReadFile(exported), "old");
    ui.Answer(TPromptButton::Yes);
    EXPECT_TRUE(lc->Export());
    EXPECT_NE(test::ReadFile(exported), "old");
}

TEST_F(LifeCycle, OpensTheProjectInsideATenderFile) {
    const fs::path qx = home / "work/某水库.QX";
    fs::create_directories(qx.parent_path());
    CreateAndSave(qx);
    test::WriteFile(home / "work/BusConf.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bus><files count=\"2\">"
                    "<file name=\"某水库.QX\" location=\"\" type=\".QX\" description=\"\"/>"
                    "<file name=\"某水库.pdf\" location=\"\" type=\".pdf\" description=\"\"/></files></bus>");
    const fs::path zbs = home / "招标文件/某水库.zbs";
    fs::create_directories(zbs.parent_path());
    {
        TArchiveWriter w(zbs);
        TAddOptions o;
        o.password = TSecuritySettings{}.PackPassword;
        w.AddFile(qx, "某水库.QX", o);
        w.AddFile(home / "work/BusConf.xml", "BusConf.xml", o);
        w.Commit();
    }
    auto lc = Make();
    ui.openFile = zbs;
    ui.password = "123456";
    ASSERT_TRUE(lc->Open());
    EXPECT_EQ(lc->Project()->SubProjects().size(), 2u);
    ui.Answer(TPromptButton::No);
    lc->Close();
    // The bid edition does not open a tender edition's file.
    auto bid = Make(false);
    EXPECT_FALSE(bid->Open());
    EXPECT_EQ(LastInfo(), "不能打开此文件！");
}

TEST_F(LifeCycle, BidEditionOpensThePlatformsEdfTenderFileAndStartsFromTheNewBidWindow) {
    const fs::path qx = home / "work/某水库.QX";
    fs::create_directories(qx.parent_path());
    CreateAndSave(qx);
    TEdfContent edf;
    edf.params = {{"DocumentIdentifier", "{EDF-7}"}, {"DocumentVersion", "3"}};
    edf.streams = {{"summary", "<S><I MarkCode=\"Prj_ProjectName\" Content=\"某水库除险加固工程\"/></S>"},
                   {"BUSINESS_QX", test::ReadFile(qx)}};
    const fs::path tenderFile = home / "下载/某水库.招标文件";
    fs::create_directories(tenderFile.parent_path());
    WriteEdfFile(tenderFile, edf);

    // Without the EDF library the file cannot be read.
    auto bid = Make(false);
    ui.openFile = tenderFile;
    ui.password = "123456";
    EXPECT_FALSE(bid->Open());
    EXPECT_EQ(LastInfo(), "error");

    fs::copy_file(fs::path(KVBD_TEST_PROGRAM_DIR) / "libOvra.DataBase.Operate.so",
                  home / "libOvra.DataBase.Operate.so");
    ASSERT_TRUE(bid->Open());
    EXPECT_EQ(bid->Project()->SubProjects().size(), 2u);
    EXPECT_NE(test::ReadFile(home / "BusConf.xml").find("prjid=\"{EDF-7}\""), std::string::npos);
    ui.Answer(TPromptButton::No);
    bid->Close();

    // 新建 of the bid edition imports what the new-bid window hands over.
    ui.newBidProject.reset();
    EXPECT_FALSE(bid->New());
    ui.newBidProject = qx;
    ASSERT_TRUE(bid->New());
    EXPECT_EQ(bid->Project()->SubProjects().size(), 2u);
}

// The open command reads the platform's file through the same steps as the
// new-bid window: a disk too full for the copy stops it with the reason.
TEST_F(LifeCycle, BidEditionStopsOnAnEdfTenderFileTheDiskHasNoRoomFor) {
    TEdfContent edf;
    edf.params = {{"DocumentIdentifier", "{EDF-8}"}};
    edf.streams = {{"BUSINESS_QX", "qx"}};
    const fs::path tenderFile = home / "下载/满.招标文件";
    fs::create_directories(tenderFile.parent_path());
    WriteEdfFile(tenderFile, edf);
    fs::copy_file(fs::path(KVBD_TEST_PROGRAM_DIR) / "libOvra.DataBase.Operate.so",
                  home / "libOvra.DataBase.Operate.so");
    auto bid = Make(false);
    ui.openFile = tenderFile;
    SetFreeSpaceQuery([](const fs::path&) { return std::uintmax_t{10}; });
    const bool opened = bid->Open();
    SetFreeSpaceQuery({});
    EXPECT_FALSE(opened);
    EXPECT_EQ(LastInfo().rfind("磁盘空间不足：读取招标文件需要 ", 0), 0u) << LastInfo();
    EXPECT_FALSE(fs::exists(folders.ProjectsFolder() / "投标文件" / "满.QX"));
}

TEST_F(LifeCycle, ImportNeedsNoOpenProject) {
    const fs::path file = home / "i.QX";
    CreateAndSave(file);
    auto lc = Make(false);
    ui.openFile = file;
    ui.password = "123456";
    EXPECT_TRUE(lc->Import());
    ASSERT_NE(lc->Project(), nullptr);
    EXPECT_FALSE(lc->Import());
    EXPECT_EQ(LastInfo(), "请关闭当前工程后，再导入标书");
}

TEST_F(LifeCycle, ImportStartsFromAnEmptyWorkFolderAndFailsOnAWrongPassword) {
    const fs::path file = home / "i.QX";
    CreateAndSave(file);
    // Left behind by an earlier project whose open failed.
    test::WriteFile(folders.WorkFolder() / "ZB.xml", "<old/>");
    test::WriteFile(folders.WorkFolder() / "FLSZ.ini", "[old]\n");
    auto lc = Make(false);
    ui.openFile = file;
    ui.password = "wrong";
    EXPECT_FALSE(lc->Import());
    EXPECT_EQ(lc->Project(), nullptr);
    ui.password = "123456";
    ASSERT_TRUE(lc->Import());
    EXPECT_FALSE(fs::exists(folders.WorkFolder() / "ZB.xml"));
    EXPECT_NE(test::ReadFile(folders.WorkFolder() / "FLSZ.ini"), "[old]\n");
}

// Opening the tender's X.QX in the bid edition must not replace the
// bidder's own, different X.QX without asking; No keeps both.
TEST_F(LifeCycle, BidEditionAsksBeforeReplacingADifferentProjectFile) {
    const fs::path tender = home / "招标文件/某水库.QX";
    CreateAndSave(tender);
    const fs::path priced = home / "投标文件/某水库.QX";
    test::WriteFile(priced, "the bidder's priced project");
    const auto yesNos = [&] {
        return std::count_if(ui.Shown().begin(), ui.Shown().end(), [](const auto& s) { return s.kind == "yesno"; });
    };
    ui.openFile = tender;
    ui.password = "123456";
    for (const TPromptButton answer : {TPromptButton::No, TPromptButton::Yes}) {
        auto lc = Make(false);
        ui.Answer(answer);
        ASSERT_TRUE(lc->Open());
        ui.Answer(TPromptButton::No);
        ASSERT_TRUE(lc->Close());
        if (answer == TPromptButton::No) {
            EXPECT_EQ(test::ReadFile(priced), "the bidder's priced project");
            EXPECT_EQ(test::ReadFile(home / "投标文件/某水库(1).QX"), test::ReadFile(tender));
        }
    }
    EXPECT_EQ(yesNos(), 2);
    EXPECT_EQ(test::ReadFile(priced), test::ReadFile(tender));
    // The same file again: nothing to ask.
    auto lc = Make(false);
    ASSERT_TRUE(lc->Open());
    EXPECT_EQ(yesNos(), 2);
}

TEST_F(LifeCycle, ASaveThatCannotBeWrittenSaysWhereAndWhy) {
    const fs::path file = home / "s.QX";
    CreateAndSave(file);
    auto lc = Make();
    ui.openFile = file;
    ui.password = "123456";
    ASSERT_TRUE(lc->Open());
    test::WriteFile(home / "blocked", "a file where a folder should be");
    const fs::path target = home / "blocked/s.QX";
    ui.saveFile = target;
    EXPECT_FALSE(lc->Save());
    EXPECT_EQ(LastInfo(), "无法写入文件：" + target.string() + "（文件夹不存在）");
    EXPECT_FALSE(fs::exists(folders.ProjectsFolder() / "ATemp.vip"));
    EXPECT_FALSE(lc->Export());
    EXPECT_EQ(LastInfo(), "无法写入文件：" + target.string() + "（文件夹不存在）");
    EXPECT_NE(lc->Project(), nullptr); // still open, nothing lost
}

} // namespace
} // namespace kv
