// The bidder's road through the command line, on the sample files: a tender
// project imports the tender bill, the bid project made from it imports the
// priced file, a priced file of another tender is refused, and the priced
// sub-project exported and imported again gives the same bill.

#include "cli/kv_cli.h"
#include "shell/project/u_Workspace.h"
#include "shell/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <map>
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
        ASSERT_EQ(Cli({"project", "new", tender.string(), "--name", "青龙河水库除险加固工程", "--owner", "青龙县水利局",
                       "--password", "123456", "--lock-password", "654321"})
                      .code,
                  0);
    }

    Result Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        std::ostringstream out, err;
        const int code = cli::RunCli(args, out, err);
        return {code, out.str(), err.str()};
    }

    Result Import(const fs::path& project, const fs::path& file, const char* side) {
        return Cli({"import-xml", "--project", project.string(), "--file", file.string(), "--side", side});
    }

    // The project in `dir`, opened as the command line opens it.
    std::unique_ptr<TProjectWorkspace> Open(const fs::path& dir, bool tenderSide) {
        TPrjAttri attri = ReadAttrFile(dir / "ATemp.arr", tenderSide);
        ReadInfoIni(dir / "Info.ini", attri);
        return std::make_unique<TProjectWorkspace>(TWorkPaths{dir, dir, home}, attri, tenderSide, false);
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

    test::TTempDir dir;
    fs::path home = dir / "program";
    fs::path tender = dir / "tender";
};

TEST_F(ExchangeCli, TenderBillThenPricedFileThenExportAndBack) {
    auto r = Import(tender, kSamples / "1-枢纽工程.招标清单", "tender");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("导入成功!"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / "IOTemp.db"));
    std::vector<std::string> tenderBill;
    {
        auto ws = Open(tender, true);
        EXPECT_EQ(ws->Attributes().guid, kTenderGuid);
        EXPECT_EQ(ws->SubProjects()[0]->QdGuid, kTenderGuid);
        tenderBill = Bill(ws->SubProjects()[0]->DataBase->JZGC);
    }
    ASSERT_GT(tenderBill.size(), 10u);
    EXPECT_EQ(tenderBill[0].substr(0, 2), "1|");

    // The bid starts from the tender project.
    const fs::path bid = dir / "bid";
    fs::copy(tender, bid, fs::copy_options::recursive);
    r = Import(bid, kSamples / "1-枢纽工程.组价文件", "bid");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> pricedBill;
    {
        auto ws = Open(bid, false);
        const TFBFXDataList& bill = ws->SubProjects()[0]->DataBase->JZGC;
        pricedBill = Bill(bill);
        // Every tender row is still there with its code, name and quantity;
        // norms follow their bill items as new rows with lock 13.
        size_t t = 0;
        std::string lastType;
        for (int i = 0; i < bill.Count(); ++i) {
            const TFBFXRecord& row = bill.Items(i)->R();
            const std::string type = row.Type.Get();
            if (type == "10" || type == "11") {
                EXPECT_EQ(row.FlagLock, 13) << i;
                EXPECT_TRUE(lastType == "8" || lastType == "10" || lastType == "11") << i;
            } else {
                ASSERT_LT(t, tenderBill.size());
                const std::string& was = tenderBill[t++];
                // type|code|name|quantity agree
                const auto head = [](const std::string& s) {
                    size_t at = 0;
                    for (int k = 0; k < 4; ++k)
                        at = s.find('|', at) + 1;
                    return s.substr(0, at);
                };
                EXPECT_EQ(head(pricedBill[static_cast<size_t>(i)]), head(was)) << i;
                if (type == "8")
                    EXPECT_GT(row.Rate, 0) << i;
            }
            lastType = type;
        }
        EXPECT_EQ(t, tenderBill.size());
        EXPECT_GT(bill.Count(), static_cast<int>(tenderBill.size()));
        EXPECT_GT(ws->SubProjects()[0]->DataBase->CJHZ.Count(), 0);
    }

    // Exported and imported again into another copy of the tender project:
    // the same bill.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    r = Cli({"export-xml", "--project", bid.string(), "--out", out.string()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    fs::path exported;
    for (const auto& e : fs::directory_iterator(out))
        exported = e.path();
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(exported.filename().string().rfind("1-", 0), 0u);
    EXPECT_EQ(exported.extension(), ".XML");
    const fs::path again = dir / "again";
    fs::copy(tender, again, fs::copy_options::recursive);
    r = Import(again, exported, "bid");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto ws = Open(again, false);
    std::vector<std::string> back = Bill(ws->SubProjects()[0]->DataBase->JZGC);
    // Norm contents do not travel in an export; the bill rows and prices do.
    EXPECT_EQ(back, pricedBill);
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

    const auto r = Import(bid, dir / "other.组价文件", "bid");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("组价文件与招标清单不符，无法导入。"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(home / "IOTemp.db"));
    auto ws = Open(bid, false);
    EXPECT_EQ(Bill(ws->SubProjects()[0]->DataBase->JZGC), before);

    // And a file that is not there.
    const auto missing = Import(bid, dir / "nothing.组价文件", "bid");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("文件不存在,不能导入!"), std::string::npos);
}

} // namespace
} // namespace kv
