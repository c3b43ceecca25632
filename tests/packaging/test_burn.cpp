// 刻录 without the window: the checks on show, the file tag rule, and
// burns to image files through libburn's stdio: drives.

#include "packaging/u_BurnCD.h"
#include "core/u_Archive.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace kv {
namespace {

// A check configuration of one rule: the project total against the
// sub-projects' cost summaries, which finds the fixture's stated total.
constexpr const char* kTotalRule =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Check CheckType=\"JBXXTBZZJ\" Description=\"总价\" "
    "Expression=\"\" Name=\"投标总价\" MustRepear=\"True\"/></Config>";
constexpr const char* kNoRule = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config></Config>";

class BurnCD : public ::testing::Test {
protected:
    void SetUp() override {
        folders.programFolder = home.path();
        folders.scratchFolder = home / "scratch";
        folders.EnsureFolders();
        for (const char* side : {"招标", "投标"}) {
            test::WriteFile(home / "Rule" / side / "CheckConfig.XML", kTotalRule);
            test::WriteFile(home / "RuleSpecial" / side / "CheckConfig.XML", kNoRule);
        }
    }

    void Make(bool tender) {
        TPrjAttri attri;
        attri.projectName = "青龙河水库";
        attri.fileTag = tender ? "青龙河水库" : "{5C3E9A71-2B84-4F6D-9E15-A07B3C62D9F4}";
        ws = std::make_unique<TProjectWorkspace>(TWorkPaths::Of(folders), attri, tender, true);
        auto& jbxx = ws->ProjectData().JBXX;
        jbxx.Add();
        jbxx.Items(jbxx.Count() - 1)->Set("引用号", std::string("YSST_GCHZ_HJ"));
        jbxx.Items(jbxx.Count() - 1)->Set("内容", std::string("100"));
        ws->SaveFiles();
        setup = TBurnSetup{folders, tender, ws.get(), "", "hv4739", {}};
    }

    std::unique_ptr<TBurnCD> Window() {
        auto w = std::make_unique<TBurnCD>(setup, burner, prompt);
        w->onLog = [this](const std::string& line) { log.push_back(line); };
        return w;
    }

    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    std::vector<std::string> Staged(const TBurnCD& w) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(w.StagingFolder(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }

    // A bid file whose packed project file carries `tag`.
    fs::path BidFile(const fs::path& file, const std::string& tag) {
        const fs::path work = home / "pack";
        fs::create_directories(work);
        TPrjAttri a;
        a.fileTag = tag;
        WriteAttrFile(work / "ATemp.arr", a);
        {
            TArchiveWriter qx(work / "青龙河水库.QX");
            qx.AddFile(work / "ATemp.arr", "ATemp.arr");
            qx.Commit();
        }
        test::WriteFile(work / "BusConf.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bus><files count=\"1\">"
                                              "<file name=\"青龙河水库.QX\" type=\".QX\"/></files></bus>");
        fs::create_directories(file.parent_path());
        TArchiveWriter w(file);
        TAddOptions o;
        o.password = "hv4739";
        w.AddFile(work / "青龙河水库.QX", "青龙河水库.QX", o);
        w.AddFile(work / "BusConf.xml", "BusConf.xml", o);
        w.Commit();
        return file;
    }

    // Polls until the write is over, as the window's timer does.
    void WaitForTheWrite(TBurnCD& w) {
        while (w.Poll())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    test::TTempDir home;
    TFolders folders;
    std::unique_ptr<TProjectWorkspace> ws;
    TBurnSetup setup;
    TCDBurner burner;
    TScriptedPrompt prompt;
    std::vector<std::string> log;
};

TEST_F(BurnCD, CalculationFindingsBlockOnlyTheBidSide) {
    struct Case {
        bool tender;
        bool dropConformityRules;
        bool blocked;
        std::vector<std::string> lines;
    } cases[] = {
        {true, false, false, {"开始错误检查.....", "规范性检查没有发现错误....."}},
        {false, false, true, {"开始错误检查.....", "规范性检查没有发现错误.....", "发现计算性性错误，请修正后再进行刻录....."}},
        {true, true, true, {"开始错误检查.....", "检查异常，刻录终止....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tender ? "tender" : "bid");
        Make(c.tender);
        if (c.dropConformityRules)
            fs::remove_all(home / "RuleSpecial");
        log.clear();
        auto w = Window();
        w->Show();
        EXPECT_EQ(log, c.lines);
        EXPECT_EQ(w->Blocked(), c.blocked);
        EXPECT_EQ(w->BurnEnabled(), !c.blocked);
    }
}

TEST_F(BurnCD, OnlyTheProjectsFileIsStagedAndASecondReplacesTheFirst) {
    Make(true);
    auto w = Window();
    const fs::path other = home / "招标文件/别的工程.zbs", ours = home / "招标文件/青龙河水库.zbs",
                   addendum = home / "招标文件/[招标文件]补遗.zbs";
    for (const auto& f : {other, ours, addendum})
        test::WriteFile(f, "zbs");
    EXPECT_FALSE(w->AddFile(other));
    EXPECT_EQ(log, (std::vector<std::string>{"添加文件:【" + other.string() + "】   失败....",
                                             "请确认该文件是否为标书文件，然后重新选择...."}));
    EXPECT_TRUE(Staged(*w).empty());
    EXPECT_TRUE(w->AddFile(ours));
    EXPECT_EQ(log.back(), "添加文件:【" + ours.string() + "】   成功....");
    EXPECT_EQ(Staged(*w), std::vector<std::string>{"青龙河水库.zbs"});
    EXPECT_TRUE(w->AddFile(addendum));
    EXPECT_EQ(Staged(*w), std::vector<std::string>{"[招标文件]补遗.zbs"});
    EXPECT_FALSE(w->AddFile(other)); // a refused file still empties the folder
    EXPECT_TRUE(Staged(*w).empty());
    ws->Attributes().fileTag.clear(); // never generated: no file is the project's
    EXPECT_FALSE(w->AddFile(ours));

    // A bid file is named after the project; its project file carries the tag.
    Make(false);
    auto bid = Window();
    EXPECT_TRUE(bid->AddFile(BidFile(home / "投标文件/青龙河水库.tbs", ws->Attributes().fileTag)));
    EXPECT_FALSE(bid->AddFile(BidFile(home / "投标文件/旧.tbs", "{00000000-0000-0000-0000-000000000000}")));
    EXPECT_TRUE(Staged(*bid).empty());
}

TEST_F(BurnCD, BurnsTheStagedFileToAnImageAsAnOpenJolietDisc) {
    Make(true);
    const fs::path image = home / "disc.iso";
    setup.extraDrives = {"stdio:" + image.string()};
    auto w = Window();
    w->Show();
    ASSERT_EQ(w->SelectedDrive(), static_cast<int>(w->Drives().size()) - 1);
    ASSERT_TRUE(w->BurnEnabled());
    test::WriteFile(home / "招标文件/青龙河水库.zbs", std::string(100000, 'x'));
    ASSERT_TRUE(w->AddFile(home / "招标文件/青龙河水库.zbs"));
    ASSERT_TRUE(w->Burn()) << (log.empty() ? "" : log.back());
    EXPECT_FALSE(w->AddEnabled());
    EXPECT_FALSE(w->ExitEnabled());
    WaitForTheWrite(*w);
    EXPECT_FALSE(w->WriteError());
    EXPECT_TRUE(w->Finished());
    EXPECT_EQ(w->ExitCaption(), "完成！");
    EXPECT_TRUE(w->ExitEnabled());
    EXPECT_TRUE(Logged("写入光盘名称:青龙河水库"));
    EXPECT_EQ(log.back(), "刻录完成.....");
    EXPECT_TRUE(Staged(*w).empty());
    // Joliet keeps the Chinese name of the file and of the volume.
    EXPECT_NE(test::CommandOutput("xorriso -indev '" + image.string() + "' -find 2>/dev/null").find("./青龙河水库.zbs"),
              std::string::npos);
    const std::string bytes = test::ReadFile(image);
    ASSERT_GT(bytes.size(), 18u * 2048);
    const std::string joliet = bytes.substr(17 * 2048, 2048);
    EXPECT_EQ(joliet.substr(0, 6), std::string("\x02" "CD001", 6));
    const std::string volume = joliet.substr(40, 10); // UTF-16BE
    EXPECT_EQ(volume, std::string("\x97\x52\x9f\x99\x6c\xb3\x6c\x34\x5e\x93", 10)); // 青龙河水库
}

TEST_F(BurnCD, AWriteErrorLeavesCloseAndNoDriveAsksForOne) {
    Make(true);
    auto none = Window();
    none->Show();
    if (none->Drives().empty()) { // a machine with a drive has one selected
        EXPECT_FALSE(none->Burn());
        EXPECT_EQ(log.back(), ">>> 请选择刻录机！");
        EXPECT_EQ(prompt.Shown().back().text, "请选择刻录机！");
    }

    setup.extraDrives = {"stdio:/dev/full"}; // every write fails: no space left
    auto w = Window();
    w->Show();
    w->SelectDrive(static_cast<int>(w->Drives().size()) - 1);
    test::WriteFile(home / "招标文件/青龙河水库.zbs", std::string(200000, 'x'));
    ASSERT_TRUE(w->AddFile(home / "招标文件/青龙河水库.zbs"));
    ASSERT_TRUE(w->Burn());
    WaitForTheWrite(*w);
    EXPECT_TRUE(w->WriteError());
    EXPECT_FALSE(w->Finished());
    EXPECT_EQ(w->ExitCaption(), "关闭");
    EXPECT_TRUE(std::any_of(prompt.Shown().begin(), prompt.Shown().end(),
                            [](const auto& s) { return s.text == "无法写入文件！"; }));
}

} // namespace
} // namespace kv
