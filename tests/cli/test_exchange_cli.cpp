// The bidder's road through the command line, on the sample files: a tender
// project imports the tender bill, the bid project made from it imports the
// priced file, a priced file of another tender is refused, and the priced
// sub-project exported and imported again gives the same bill.

#include "cli/kv_cli.h"
#include "exchange/u_ExchangeCommands.h"
#include "platform/DynLib.h"
#include "core/u_Prompt.h"
#include "shell/project/u_Workspace.h"
#include "core/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

const fs::path kSamples = KVBD_TEST_SAMPLES_DIR;
const char* kTenderGuid = "{5C3E9A71-2B84-4F6D-9E15-A07B3C62D9F4}";

struct Result {
    int code;
    std::string out, err;
};

class ExchangeCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopyProgramFolder(home);
        test::WriteFile(dir / "project.json",
                        R"({"name": "青龙河水库除险加固工程", "owner": "青龙县水利局", "password": "123456",
                            "lockPassword": "654321",
                            "subprojects": [{"name": "枢纽工程"}, {"name": "灌区渠系工程"}]})");
        ASSERT_EQ(Cli({"project", "build", (dir / "project.json").string(), (dir / "tender.QX").string()}).code, 0);
        ASSERT_EQ(Cli({"project", "unpack", (dir / "tender.QX").string(), tender.string()}).code, 0);
    }

    Result Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        std::ostringstream out, err;
        const int code = cli::RunCli(args, out, err);
        return {code, out.str(), err.str()};
    }

    Result Import(const fs::path& project, const fs::path& file, const char* side, int sub = 1) {
        return Cli({"import-xml", "--project", project.string(), "--file", file.string(), "--side", side, "--sub",
                    std::to_string(sub)});
    }

    // The project in `dir`, opened as the command line opens it.
    std::unique_ptr<TProjectWorkspace> Open(const fs::path& dir, bool tenderSide) {
        TPrjAttri attri = ReadAttrFile(dir / "ATemp.arr", tenderSide);
        ReadInfoIni(dir / "Info.ini", attri);
        return std::make_unique<TProjectWorkspace>(TWorkPaths{dir, dir, home}, attri, tenderSide, false);
    }

    // Resource rows as "code|name|quantity|price|limit".
    static std::vector<std::string> Resources(const TRCJUnitDataList& list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list.Count(); ++i) {
            const TRCJUnitRecord& r = list.Items(i)->R();
            rows.push_back(r.Code.Get() + "|" + r.Name.Get() + "|" + FloatToStr(r.Quantity) + "|" +
                           FloatToStr(r.Price) + "|" + FloatToStr(r.LimitedPrice));
        }
        return rows;
    }

    // Bill rows as "type|code|name|quantity|rate|total|lock".
    static std::vector<std::string> Bill(const TFBFXDataList& list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list.Count(); ++i) {
            const TFBFXRecord& r = list.Items(i)->R();
            rows.push_back(r.Type.Get() + "|" + r.Code.Get() + "|" + r.Name.Get() + "|" + FloatToStr(r.Quantity) +
                           "|" + FloatToStr(r.Rate) + "|" + FloatToStr(r.Total) + "|" + std::to_string(r.FlagLock));
        }
        return rows;
    }

    // Every file under `folder` with its bytes.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(folder).string()] = test::ReadFile(entry.path());
        return files;
    }

    test::TTempDir dir;
    fs::path home = dir / "program";
    fs::path tender = dir / "tender";
};

const char* kSubs[] = {"1-枢纽工程", "2-灌区渠系工程"};

TEST_F(ExchangeCli, TenderBillThenPricedFileThenExportAndBack) {
    std::vector<std::string> tenderBill[2];
    for (int sub = 1; sub <= 2; ++sub) {
        const auto r = Import(tender, kSamples / (std::string(kSubs[sub - 1]) + ".招标清单"), "tender", sub);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("导入成功!"), std::string::npos);
        EXPECT_FALSE(fs::exists(home / "IOTemp.db"));
    }
    {
        auto ws = Open(tender, true);
        EXPECT_EQ(ws->Attributes().guid, kTenderGuid);
        for (int sub = 0; sub < 2; ++sub) {
            EXPECT_EQ(ws->SubProjects()[sub]->QdGuid, kTenderGuid);
            tenderBill[sub] = Bill(ws->SubProjects()[sub]->DataBase->JZGC);
            ASSERT_GT(tenderBill[sub].size(), 10u);
            EXPECT_EQ(tenderBill[sub][0].substr(0, 2), "1|");
        }
    }

    // The bid starts from the tender project.
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    for (int sub = 1; sub <= 2; ++sub) {
        const auto r = Import(bid, kSamples / (std::string(kSubs[sub - 1]) + ".组价文件"), "bid", sub);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
    }
    std::vector<std::string> priced[2][3];
    {
        auto ws = Open(bid, false);
        for (int sub = 0; sub < 2; ++sub) {
            const TFBFXDataList& bill = ws->SubProjects()[sub]->DataBase->JZGC;
            priced[sub][0] = Bill(bill);
            priced[sub][1] = Resources(ws->SubProjects()[sub]->DataBase->ZYCL);
            priced[sub][2] = Resources(ws->SubProjects()[sub]->DataBase->CJHZ);
            // Every tender row is still there with its type, code, name and
            // quantity; norms follow their bill items as new rows with lock 13.
            const auto head = [](const std::string& s) {
                size_t at = 0;
                for (int k = 0; k < 4; ++k)
                    at = s.find('|', at) + 1;
                return s.substr(0, at);
            };
            size_t t = 0;
            std::string lastType;
            for (int i = 0; i < bill.Count(); ++i) {
                const TFBFXRecord& row = bill.Items(i)->R();
                const std::string type = row.Type.Get();
                if (type == "10" || type == "11") {
                    EXPECT_EQ(row.FlagLock, 13) << i;
                    EXPECT_TRUE(lastType == "8" || lastType == "10" || lastType == "11") << i;
                } else {
                    ASSERT_LT(t, tenderBill[sub].size());
                    EXPECT_EQ(head(priced[sub][0][static_cast<size_t>(i)]), head(tenderBill[sub][t++])) << i;
                    if (type == "8") {
                        EXPECT_GT(row.Rate, 0) << i;
                    }
                }
                lastType = type;
            }
            EXPECT_EQ(t, tenderBill[sub].size());
            EXPECT_GT(bill.Count(), static_cast<int>(tenderBill[sub].size()));
            EXPECT_FALSE(priced[sub][1].empty());
            EXPECT_FALSE(priced[sub][2].empty());
        }
    }

    // One file per sub-project; each imported again into another copy of
    // the tender project gives the same bill and resource tables.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const auto r = Cli({"export-xml", "--project", bid.string(), "--out", out.string()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("导出标准接口数据成功！"), std::string::npos);
    const fs::path again = dir / "again";
    fs::copy(tender, again, fs::copy_options::recursive);
    for (int sub = 1; sub <= 2; ++sub) {
        const fs::path exported = out / (std::string(kSubs[sub - 1]) + ".XML");
        ASSERT_TRUE(fs::exists(exported)) << exported;
        const auto back = Import(again, exported, "bid", sub);
        ASSERT_EQ(back.code, 0) << back.out << back.err;
    }
    auto ws = Open(again, false);
    for (int sub = 0; sub < 2; ++sub) {
        EXPECT_EQ(Bill(ws->SubProjects()[sub]->DataBase->JZGC), priced[sub][0]) << sub;
        EXPECT_EQ(Resources(ws->SubProjects()[sub]->DataBase->ZYCL), priced[sub][1]) << sub;
        EXPECT_EQ(Resources(ws->SubProjects()[sub]->DataBase->CJHZ), priced[sub][2]) << sub;
    }
}

TEST_F(ExchangeCli, PricedFileOfAnotherTenderIsRefused) {
    ASSERT_EQ(Import(tender, kSamples / "1-枢纽工程.招标清单", "tender").code, 0);
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    std::vector<std::string> before;
    {
        auto ws = Open(bid, false);
        before = Bill(ws->SubProjects()[0]->DataBase->JZGC);
    }
    std::string other = test::ReadFile(kSamples / "1-枢纽工程.组价文件");
    const size_t at = other.find(kTenderGuid);
    ASSERT_NE(at, std::string::npos);
    other.replace(at + 1, 8, "00000000");
    test::WriteFile(dir / "other.组价文件", other);

    const auto files = Files(bid);
    const auto r = Import(bid, dir / "other.组价文件", "bid");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Files(bid), files);
    EXPECT_NE(r.out.find("组价文件与招标清单不符，无法导入。"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(home / "IOTemp.db"));
    auto ws = Open(bid, false);
    EXPECT_EQ(Bill(ws->SubProjects()[0]->DataBase->JZGC), before);

    // And a file that is not there.
    const auto missing = Import(bid, dir / "nothing.组价文件", "bid");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("文件不存在,不能导入!"), std::string::npos);
}

// A priced file whose norms carry no variable, imported twice: the second
// import gives the same bills as the first, every norm in its own row.
TEST_F(ExchangeCli, PricedFileImportedAgainKeepsNormsWithoutVariablesApart) {
    ASSERT_EQ(Import(tender, kSamples / "1-枢纽工程.招标清单", "tender").code, 0);
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    const std::string sample = test::ReadFile(kSamples / "1-枢纽工程.组价文件");
    const std::string priced = std::regex_replace(sample, std::regex(" Variable=\"[A-Z]{2}-1-D[0-9]+\""), "");
    ASSERT_LT(priced.size(), sample.size() - 30 * std::string(" Variable=\"JZ-1-D001\"").size());
    test::WriteFile(dir / "priced.组价文件", priced);

    std::vector<std::vector<std::string>> first;
    for (int round = 0; round < 2; ++round) {
        const auto r = Import(bid, dir / "priced.组价文件", "bid");
        ASSERT_EQ(r.code, 0) << round << r.out << r.err;
        auto ws = Open(bid, false);
        TKVDataBase& db = *ws->SubProjects()[0]->DataBase;
        std::vector<std::vector<std::string>> bills;
        for (const TFBFXDataList* bill : {&db.JZGC, &db.JDGC, &db.JSGC, &db.CSXM})
            bills.push_back(Bill(*bill));
        if (round == 0)
            first = bills;
        else
            EXPECT_EQ(bills, first);
    }
    int norms = 0;
    for (const auto& bill : first)
        for (const auto& row : bill)
            norms += row.rfind("10|", 0) == 0;
    EXPECT_EQ(norms, 38);
}

// A priced file with a remark longer than its column: the import fails,
// names the bill item and the field, and the project folder keeps every
// byte.
TEST_F(ExchangeCli, PricedFileWithARowTheDatabaseRefusesLeavesTheProjectAsItWas) {
    ASSERT_EQ(Import(tender, kSamples / "1-枢纽工程.招标清单", "tender").code, 0);
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    std::string priced = test::ReadFile(kSamples / "1-枢纽工程.组价文件");
    const std::string item = "Code=\"500101002001\"";
    const size_t at = priced.find(item);
    ASSERT_NE(at, std::string::npos);
    priced.insert(at + item.size(), " Remark=\"" + std::string(256, 'x') + "\"");
    test::WriteFile(dir / "long.组价文件", priced);

    const auto before = Files(bid);
    const auto r = Import(bid, dir / "long.组价文件", "bid");
    EXPECT_EQ(r.code, 1) << r.err;
    for (const char* part : {"ConstructList（Code=500101002001", "[JZBF].[Remark] 有 256 个字符"})
        EXPECT_NE(r.out.find(part), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("导入成功!"), std::string::npos);
    EXPECT_EQ(Files(bid), before);
    EXPECT_FALSE(fs::exists(home / "IOTemp.db"));
}

// A tender bill of another region, refused: the bill GUID it carries is
// not stored, and the project folder keeps every byte.
TEST_F(ExchangeCli, TenderBillOfAnotherRegionLeavesTheProjectAsItWas) {
    std::string bill = test::ReadFile(kSamples / "1-枢纽工程.招标清单");
    const size_t at = bill.find("Area=\"\"");
    ASSERT_NE(at, std::string::npos);
    bill.replace(at, 7, "Area=\"QL\"");
    test::WriteFile(dir / "other.招标清单", bill);

    const auto before = Files(tender);
    const auto r = Import(tender, dir / "other.招标清单", "tender");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("请使用对应地区的文件导入！"), std::string::npos) << r.out;
    EXPECT_EQ(Files(tender), before);
}

// The shipped rule sets over the priced sample: its numbers add up and its
// entries are complete, so neither kind of check finds anything.
TEST_F(ExchangeCli, PricedSamplePassesTheShippedChecks) {
    for (int sub = 1; sub <= 2; ++sub)
        ASSERT_EQ(Import(tender, kSamples / (std::string(kSubs[sub - 1]) + ".招标清单"), "tender", sub).code, 0);
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    for (int sub = 1; sub <= 2; ++sub)
        ASSERT_EQ(Import(bid, kSamples / (std::string(kSubs[sub - 1]) + ".组价文件"), "bid", sub).code, 0);
    // The program folder is the bid edition.
    for (const char* kind : {"0", "1"}) {
        const auto r = Cli({"check", "--project", bid.string(), "--kind", kind, "--json"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\"findings\": [],"), std::string::npos) << kind << r.out;
    }
}

// check and revise on a project whose bill item states a wrong total.
TEST_F(ExchangeCli, CheckFindsAWrongTotalAndReviseCorrectsIt) {
    test::WriteFile(dir / "wrong.json",
                    R"({"name": "示例工程", "owner": "建设单位", "password": "123456", "lockPassword": "654321",
                        "subprojects": [{"name": "枢纽工程", "tables": {"JZGC": [
                          {"类别": "1", "项目名称": "建筑工程", "建安合价": 1250, "设备费合价": 0},
                          {"类别": "2", "项目名称": "土方工程", "建安合价": 1250, "设备费合价": 0},
                          {"类别": "8", "项目编码": "500101002001", "项目名称": "土方开挖", "单位": "m3",
                           "数量": 100, "建安单价": 12.5, "建安合价": 1000, "设备费单价": 0, "设备费合价": 0}]}}]})");
    ASSERT_EQ(Cli({"project", "build", (dir / "wrong.json").string(), (dir / "wrong.QX").string()}).code, 0);
    const fs::path project = dir / "wrong";
    ASSERT_EQ(Cli({"project", "unpack", (dir / "wrong.QX").string(), project.string()}).code, 0);

    auto r = Cli({"check", "--project", project.string(), "--kind", "0", "--sub", "1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"CheckType\": \"QDJAFHJ\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"CalValue\": \"1250\""), std::string::npos) << r.out;

    r = Cli({"revise", "--project", project.string(), "--sub", "1"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    {
        auto ws = Open(project, false);
        EXPECT_EQ(ws->SubProjects()[0]->DataBase->JZGC.Items(2)->R().Total, 1250.0);
    }
    r = Cli({"check", "--project", project.string(), "--kind", "0", "--sub", "1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"CheckType\""), std::string::npos) << r.out; // the run reported its findings
    EXPECT_EQ(r.out.find("QDJAFHJ"), std::string::npos) << r.out;
}


// Without the interface library the import stops before touching anything
// and says nothing.
TEST_F(ExchangeCli, ImportWithoutTheInterfaceLibraryStopsSilently) {
    ASSERT_TRUE(fs::remove(home / platform::LibraryFileName("KVBD")));
    const auto before = Files(tender);
    auto ws = Open(tender, true);
    TScriptedPrompt prompt;
    TSilentProgress progress;
    TExchangeContext c{*ws, true, TProgramSettings{}, prompt, progress, {}, {}};
    EXPECT_FALSE(ImportStandardFile(c, 0, kSamples / (std::string(kSubs[0]) + ".招标清单")));
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(ws->SubProjects()[0]->DataBase->JZGC.Count(), 0);
    ws.reset();
    EXPECT_EQ(Files(tender), before);
}

// An export over a file that exists asks first: anything but OK keeps the
// file, OK replaces it.
TEST_F(ExchangeCli, ExportAsksBeforeOverwriting) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const fs::path first = out / (std::string(kSubs[0]) + ".XML");
    test::WriteFile(first, "old");
    auto ws = Open(tender, false);
    // First only the first file exists; then both do.
    for (const bool replace : {false, true}) {
        TScriptedPrompt prompt(replace ? std::deque{TPromptButton::Ok, TPromptButton::Ok}
                                       : std::deque{TPromptButton::Cancel});
        TSilentProgress progress;
        TExchangeContext c{*ws, false, TProgramSettings{}, prompt, progress, {}, {}};
        EXPECT_EQ(ExportStandardFiles(c, out), replace ? 2 : 1);
        ASSERT_FALSE(prompt.Shown().empty());
        EXPECT_EQ(prompt.Shown().front().text, "文件已存在，是否覆盖 [" + first.string() + "] 文件？");
        if (replace)
            EXPECT_NE(test::ReadFile(first).find("<?xml"), std::string::npos);
        else
            EXPECT_EQ(test::ReadFile(first), "old");
        EXPECT_EQ(prompt.Shown().back().text, "导出标准接口数据成功！");
    }
}

} // namespace
} // namespace kv
