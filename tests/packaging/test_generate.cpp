// 生成标书 without windows: the archive, BusConf.xml and the file tag.

#include "packaging/u_GenerateFile.h"
#include "core/u_Archive.h"
#include "xml/u_SimpleXml.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace kv {
namespace {

constexpr const char* kPrjInfoConf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<conf><projectinfo>\n"
    "  <zbinfo><a token=\"ZB_Prj_Name\" source=\"JBXX_GCSX_GCMC\"/><b token=\"ZB_Owner\" source=\"JBXX_GCSX_JSDW\"/></zbinfo>\n"
    "  <tbinfo><a token=\"TB_Bidder\" source=\"JBXX_TB_TBR\"/><b token=\"TB_Lawer\" source=\"JBXX_TB_FDDBR\"/></tbinfo>\n"
    "</projectinfo></conf>\n";

// The program around the command: a save dialog answered in advance, the
// workspace as the project window, a stand-in PDF.
class TFakeHost : public IGenerateHost {
public:
    TScriptedPrompt prompt;
    std::optional<fs::path> saveAs;
    int dialogs = 0;
    TProjectWorkspace* ws = nullptr;
    IUserPrompt& Prompt() override { return prompt; }
    std::optional<fs::path> ChooseFileToSave(const fs::path&, const std::string&, const std::string&) override {
        ++dialogs;
        return saveAs;
    }
    bool CheckRequiredInfo() override { return ws->CheckRequiredInfo(prompt); }
    std::string GetProjectName() override { return ws->GetProjectName(); }
    bool SaveToWorkspace() override { return ws->SaveToWorkspace(prompt, {}); }
    bool AssemblePdf(const fs::path& target) override {
        test::WriteFile(target, "%PDF-1.4\n%%EOF\n");
        return true;
    }
    bool Said(const std::string& text) const {
        return std::any_of(prompt.Shown().begin(), prompt.Shown().end(), [&](const auto& s) { return s.text == text; });
    }
};

class Generate : public ::testing::Test {
protected:
    void SetUp() override {
        folders.programFolder = home.path();
        folders.scratchFolder = home / "scratch";
        folders.EnsureFolders();
        test::WriteFile(home / "Config.ini", "[Other]\nprjjjgf=12.5\n");
        test::WriteFile(home / "PrjInfoConf.xml", kPrjInfoConf);
    }

    // A new project of the side with basic-information rows (key, lock, content).
    void Make(bool tender, const std::vector<std::tuple<std::string, int, std::string>>& rows) {
        tenderSide = tender;
        TPrjAttri attri;
        attri.projectName = "青龙河水库";
        attri.owner = "青龙县水利局";
        ws = std::make_unique<TProjectWorkspace>(TWorkPaths::Of(folders), attri, tender, true);
        auto& jbxx = ws->ProjectData().JBXX;
        jbxx.Clear();
        for (const auto& [key, lock, content] : rows) {
            jbxx.Add();
            auto* item = jbxx.Items(jbxx.Count() - 1);
            item->Set("项目名称", key == "JBXX_GCSX_GCMC" ? std::string("工程名称") : key);
            item->Set("引用号", key);
            item->Set("内容", content);
            item->R().FlagLock = lock;
        }
        test::WriteFile(folders.WorkFolder() / "ZB.xml", "<zb/>");
        host.ws = ws.get();
        host.saveAs = home / (tender ? "招标文件/青龙河水库.zbs" : "投标文件/青龙河水库.tbs");
    }

    TGenerateOutcome Run(TProgramSettings settings = {}) {
        TGenerateFile g(folders, tenderSide, settings, *ws, host);
        return g.Run();
    }

    std::vector<std::string> Entries(const fs::path& file) {
        std::vector<std::string> names;
        TArchiveReader reader(file);
        for (const auto& e : reader.Entries())
            names.push_back(e.name);
        return names;
    }

    // The nodes of BusConf.xml's projectinfo as "token=value".
    std::vector<std::string> InfoNodes(const TSimpleXml& bus) {
        std::vector<std::string> out;
        const TXmlNode* info = bus.Root()->NodeByName("projectinfo");
        const TXmlNode* side = info && info->NodeCount() ? info->Nodes(0) : nullptr;
        for (int i = 0; side && i < side->NodeCount(); ++i)
            out.push_back(std::string(side->Name()) + ":" + side->Nodes(i)->ReadAttribute("token") + "=" +
                          side->Nodes(i)->ReadAttribute("value"));
        return out;
    }

    test::TTempDir home;
    TFolders folders;
    bool tenderSide = true;
    std::unique_ptr<TProjectWorkspace> ws;
    TFakeHost host;
};

TEST_F(Generate, WithoutPrjInfoConfOnlyTheProjectFileIsWritten) {
    for (const bool tender : {true, false}) {
        fs::remove(home / "PrjInfoConf.xml");
        Make(tender, {{"JBXX_TB_TBR", 2, "青州宏泰"}});
        const TGenerateOutcome out = Run();
        SCOPED_TRACE(tender ? "tender" : "bid");
        EXPECT_TRUE(out.attempted);
        EXPECT_FALSE(out.generated);
        EXPECT_TRUE(fs::exists(out.projectFile));
        EXPECT_EQ(out.projectFile.filename(), "青龙河水库.QX");
        EXPECT_FALSE(fs::exists(out.generationFile));
        EXPECT_FALSE(host.Said("生成标书成功！"));
        const std::string tag = ws->Attributes().fileTag;
        EXPECT_EQ(tender ? tag == "青龙河水库[临时文件]" : tag.rfind("[非正式投标文件]{", 0) == 0, true) << tag;
        EXPECT_TRUE(ws->Attributes().formalFlag.empty());
        EXPECT_NE(test::ReadFile(home / "Log.txt").find("PrjInfoConf.xml"), std::string::npos);
    }
}

TEST_F(Generate, BasicInformationGoesToTheSideByLock) {
    const std::vector<std::tuple<std::string, int, std::string>> rows = {
        {"JBXX_GCSX_GCMC", 1, "青龙河水库"}, {"JBXX_GCSX_JSDW", 6, "青龙县水利局"}, // tender: 0 and 1 only
        {"JBXX_TB_TBR", 2, "青州宏泰"},      {"JBXX_TB_FDDBR", 11, "张三"},         // bid: 2 only
        {"JBXX_TB_XMJL", 2, "李四"},          {"", 2, "无引用号"}};                  // not mapped, no key
    struct Case {
        bool tender;
        std::vector<std::string> nodes;
        std::vector<std::string> entries;
    } cases[] = {
        {true, {"zbinfo:ZB_Prj_Name=青龙河水库"}, {"青龙河水库.QX", "青龙河水库.pdf", "青龙河水库.xml", "BusConf.xml"}},
        {false, {"tbinfo:TB_Bidder=青州宏泰"}, {"青龙河水库.QX", "青龙河水库.pdf", "BusConf.xml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tender ? "tender" : "bid");
        Make(c.tender, rows);
        const TGenerateOutcome out = Run();
        ASSERT_TRUE(out.generated) << out.failure;
        EXPECT_TRUE(host.Said("生成标书成功！"));
        TSimpleXml bus;
        bus.LoadFromFile(home / "BusConf.xml");
        EXPECT_EQ(InfoNodes(bus), c.nodes);
        EXPECT_EQ(bus.Root()->ReadAttribute("companyname"), "青龙县水利局");
        EXPECT_EQ(bus.Root()->ReadAttribute("prjjjgf"), "12.5");
        EXPECT_EQ(Entries(out.generationFile), c.entries);
        // Packed with the password: the BusConf.xml inside is the one written.
        EXPECT_THROW(TArchiveReader(out.generationFile).ReadEntry("BusConf.xml"), EArchiveError);
        EXPECT_EQ(TArchiveReader(out.generationFile).ReadEntry("BusConf.xml", "hv4739"),
                  test::ReadFile(home / "BusConf.xml"));
    }
}

TEST_F(Generate, TenderTwiceKeepsOneInterfaceEntryAndOneProjectInfo) {
    Make(true, {{"JBXX_GCSX_GCMC", 0, "青龙河水库"}});
    ASSERT_TRUE(Run().generated);
    ASSERT_TRUE(Run().generated);
    TSimpleXml bus;
    bus.LoadFromFile(home / "BusConf.xml");
    EXPECT_EQ(bus.Root()->ReadAttribute("prjname"), "青龙河水库");
    const TXmlNode* files = bus.Root()->NodeByName("files");
    ASSERT_NE(files, nullptr);
    std::vector<std::string> types;
    for (int i = 0; i < files->NodeCount(); ++i)
        types.push_back(files->Nodes(i)->ReadAttribute("type") + " " + files->Nodes(i)->ReadAttribute("name") + " " +
                        files->Nodes(i)->ReadAttribute("description"));
    EXPECT_EQ(types, (std::vector<std::string>{".QX 青龙河水库.QX ", ".pdf 青龙河水库.pdf ",
                                               ".xml 青龙河水库.xml 招标标准接口数据"}));
    EXPECT_EQ(files->ReadAttribute("count"), "3");
    int infos = 0;
    for (int i = 0; i < bus.Root()->NodeCount(); ++i)
        infos += bus.Root()->Nodes(i)->Name() == "projectinfo";
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(ws->Attributes().fileTag, "青龙河水库");
    EXPECT_FALSE(ws->Attributes().guid.empty());
}

TEST_F(Generate, BidTagIsAFreshGuidEachTimeAndTheProjectFileCarriesIt) {
    Make(false, {{"JBXX_TB_TBR", 2, "青州宏泰"}});
    std::vector<std::string> tags;
    for (int i = 0; i < 2; ++i) {
        const TGenerateOutcome out = Run();
        ASSERT_TRUE(out.generated) << out.failure;
        tags.push_back(ws->Attributes().fileTag);
        EXPECT_EQ(tags.back().size(), 38u);
        EXPECT_EQ(tags.back().front(), '{');
        // The project file inside was saved while generating: formal, with the tag.
        const TPrjAttri packed = ParseAttrFile(
            TArchiveReader(out.projectFile).ReadEntry("ATemp.arr"), false);
        EXPECT_EQ(packed.fileTag, tags.back());
        EXPECT_EQ(packed.formalFlag, "True");
        EXPECT_TRUE(ws->Attributes().formalFlag.empty());
    }
    EXPECT_NE(tags[0], tags[1]);
}

TEST_F(Generate, NotesAndLetterAppendixAreNeededBeforeTheDialog) {
    struct Case {
        bool tender;
        bool bzsm, tbhfl;
        std::vector<const char*> present;
        const char* message; // null: generation goes on
    } cases[] = {
        {true, true, false, {}, "请导入招标说明再生成标书！"},
        {false, true, false, {"招标说明.pdf"}, "请导入投标说明再生成标书！"},
        {false, false, true, {}, "请导入投标函附录再生成标书！"},
        {true, false, true, {}, nullptr}, // the appendix is the bidder's
        {false, true, true, {"投标说明.pdf", "投标函附录.pdf"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "goes on");
        Make(c.tender, {});
        for (const char* name : {"招标说明.pdf", "投标说明.pdf", "投标函附录.pdf"})
            fs::remove(folders.ProjectsFolder() / name);
        for (const char* name : c.present)
            test::WriteFile(folders.ProjectsFolder() / name, "%PDF");
        TProgramSettings settings;
        settings.set.BZSM = c.bzsm;
        settings.set.TBHFL = c.tbhfl;
        host.dialogs = 0;
        const TGenerateOutcome out = Run(settings);
        EXPECT_EQ(out.attempted, c.message == nullptr);
        EXPECT_EQ(host.dialogs, c.message ? 0 : 1);
        if (c.message) {
            EXPECT_EQ(host.prompt.Shown().back().text, c.message);
        }
    }
}

TEST_F(Generate, CancelledDialogAndFailedPackingSayNoSuccess) {
    Make(false, {});
    host.saveAs.reset();
    TGenerateOutcome out = Run();
    EXPECT_FALSE(out.attempted);
    EXPECT_TRUE(ws->Attributes().fileTag.empty());

    // A packer that cannot write: "压缩失败！", the tag marked, no file.
    struct TFailingPack : TFakeHost {
        bool Pack(const std::vector<fs::path>&, const fs::path&, const std::string&) override { return false; }
    } failing;
    failing.ws = ws.get();
    failing.saveAs = home / "投标文件/青龙河水库.tbs";
    out = TGenerateFile(folders, false, {}, *ws, failing).Run();
    EXPECT_TRUE(out.attempted);
    EXPECT_FALSE(out.generated);
    EXPECT_EQ(failing.prompt.Shown().back().text, "压缩失败！");
    EXPECT_FALSE(fs::exists(out.generationFile));
    EXPECT_EQ(ws->Attributes().fileTag.rfind("[非正式投标文件]", 0), 0u);
}

} // namespace
} // namespace kv
