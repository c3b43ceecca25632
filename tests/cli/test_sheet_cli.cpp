// kvbd-cli sheet on the sample tender project: a bill exported to .xlsx and
// imported again through the mapping of its captions gives the same bill;
// an existing file is kept without --yes; malformed command lines are refused.

#include "cli/kv_cli.h"
#include "editing/u_ImportData.h"
#include "shell/project/u_Workspace.h"
#include "core/u_Global.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

struct Result {
    int code;
    std::string out, err;
};

class SheetCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopyProgramFolder(home);
        ASSERT_EQ(Cli({"project", "unpack", (home / "招标文件" / "示例招标工程.QX").string(),
                       project.string()})
                      .code,
                  0);
    }

    Result Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home.string()});
        std::ostringstream out, err;
        const int code = cli::RunCli(args, out, err);
        return {code, out.str(), err.str()};
    }

    // The bill's rows as "kind|code|name|quantity|lock".
    std::vector<std::string> Bill() {
        TPrjAttri attri = ReadAttrFile(project / "ATemp.arr", true);
        TProjectWorkspace ws(TWorkPaths{project, project, home}, attri, true, false);
        const TFBFXDataList& list = ws.SubProjects().at(0)->DataBase->JZGC;
        std::vector<std::string> rows;
        for (int i = 0; i < list.Count(); ++i) {
            const TFBFXRecord& r = list.Items(i)->R();
            rows.push_back(r.Type.Get() + "|" + r.Code.Get() + "|" + r.Name.Get() + "|" +
                           std::to_string(r.Quantity) + "|" + std::to_string(r.FlagLock));
        }
        return rows;
    }

    test::TTempDir dir;
    fs::path home = dir / "program";
    fs::path project = dir / "project";
};

TEST_F(SheetCli, ExportAndImportGiveTheSameBill) {
    const std::vector<std::string> before = Bill();
    ASSERT_GT(before.size(), 2u);
    const fs::path xlsx = dir / "建筑.xlsx";
    const Result exported = Cli({"sheet", "export", "--project", project.string(), "--sub", "1",
                                 "--table", "JZGC", "--out", xlsx.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.out.find("数据导出成功！"), std::string::npos);

    // Map each field onto the column the export put its caption in.
    const TSheetData sheet = TSheetBook::Open(xlsx)->ReadSheet(0);
    EXPECT_EQ(sheet.rows, static_cast<int>(before.size()) + 1);
    const std::map<std::string, std::string> captions = {
        {"项目编码", "项目编码"}, {"类别", "类别"}, {"项目名称", "项目名称"},
        {"项目特征", "项目特征"}, {"单位", "单位"}, {"数量", "数量"},
        {"备注", "备注"}};
    std::string map;
    for (const char* field : kImportFields) {
        int column = -1;
        for (int c = 0; c < kPreviewColumns && column < 0; ++c)
            if (sheet.Cell(0, c) == captions.at(field))
                column = c;
        ASSERT_GE(column, 0) << field;
        map += std::string(map.empty() ? "" : ",") + field + "=" + PreviewCaption(column);
    }
    const Result imported = Cli(
        {"sheet",  "import",      "--project", project.string(), "--sub",   "1", "--table", "JZGC",
         "--file", xlsx.string(), "--sheet",   "Sheet1",         "--start", "2", "--end",   "0",
         "--map",  map,           "--kinds",   "分部,清单"});
    ASSERT_EQ(imported.code, 0) << imported.err << imported.out;
    EXPECT_EQ(imported.out,
              "imported " + std::to_string(before.size()) + " rows into JZGC of sub-project 1\n");
    // The imported rows carry the import's lock: 8 on the tender side, 11 on the bid side.
    const bool tender = Cli({"edition"}).out.starts_with("side: 招标");
    std::vector<std::string> expected = before;
    for (auto& row : expected)
        row = row.substr(0, row.rfind('|') + 1) + (tender ? "8" : "11");
    EXPECT_EQ(Bill(), expected);

    // Again over the existing file: kept unless --yes.
    const Result again = Cli({"sheet", "export", "--project", project.string(), "--sub", "1",
                              "--table", "JZGC", "--out", xlsx.string()});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.out.find("文件已存在，是否要履盖? Cancel"), std::string::npos);
}

TEST_F(SheetCli, RefusedCommandLines) {
    const std::vector<std::string> base = {"sheet",          "import", "--project",
                                           project.string(), "--sub",  "1"};
    const struct {
        std::vector<std::string> extra;
        const char* error;
    } cases[] = {
        {{"--table", "QTXM", "--file", "x.xlsx"}, "--table takes"},
        {{"--table", "JZGC"}, "--file is needed"},
        {{"--table", "JZGC", "--file", "x.xlsx", "--map", "编码=A"}, "--map takes"},
        {{"--table", "JZGC", "--file", "x.xlsx", "--map", "项目编码=AB"}, "no preview column"},
        {{"--table", "JZGC", "--file", "x.xlsx", "--kinds", "定额"}, "--kinds takes"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // An unreadable file is said with its reason and changes nothing.
    const auto before = Bill();
    test::WriteFile(dir / "bill.xlsx", "编码,名称\n");
    const Result r =
        Cli({"sheet", "import", "--project", project.string(), "--table", "JZGC", "--file",
             (dir / "bill.xlsx").string(), "--map", "项目编码=A", "--kinds", "清单"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("无法调用Excel!\n不是Excel文件"), std::string::npos) << r.out;
    EXPECT_EQ(Bill(), before);
}

} // namespace
} // namespace kv
