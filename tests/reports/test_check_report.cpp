// The check report's rows: which findings of the stored runs it takes,
// where it says they were found, and which rule file names the check.

#include "reports/u_CheckReport.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kv {
namespace {

void WriteRules(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& checks) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Config>\n";
    for (const auto& [type, name] : checks)
        xml += "  <Check CheckType=\"" + type + "\" Description=\"描述" + type + "\" Name=\"" + name + "\"/>\n";
    test::WriteFile(file, Utf8ToGbk(xml + "</Config>\n"));
}

void Add(TCheckResultList& list, const std::string& table, const std::string& type, int row, const std::string& code,
         const std::string& name, const std::string& value, const std::string& calValue) {
    auto r = std::make_unique<TCheckResult>();
    r->CheckType = type;
    r->RowId = row;
    r->Code = code;
    r->Name = name;
    r->Value = value;
    r->CalValue = calValue;
    list.emplace_back(table, std::move(r));
}

// The rows as "项目名称|检查描述|行号|编码|名称|填报值|计算值".
std::vector<std::string> Rows(TCheckReport& report) {
    TReportDataSet ds;
    report.FillDataSet(ds);
    EXPECT_EQ(ds.fields, (std::vector<std::string>{"项目名称", "检查描述", "行号", "编码", "名称", "填报值", "计算值"}));
    std::vector<std::string> rows;
    for (const auto& row : ds.rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += i ? "|" : "";
            if (const auto* d = std::get_if<double>(&row[i]))
                line += std::to_string(static_cast<int>(*d));
            else
                line += std::get<std::string>(row[i]);
        }
        rows.push_back(line);
    }
    return rows;
}

class CheckReport : public ::testing::Test {
protected:
    void SetUp() override {
        // DUPE is named by both files of the bid side; QDJAFHJ by the
        // computational rules only; NONE by neither.
        WriteRules(home / "RuleSpecial" / "投标" / "CheckConfig.XML",
                   {{"JBXXKZ", "基本信息为空"}, {"DUPE", "规范性名称"}});
        WriteRules(home / "Rule" / "投标" / "CheckConfig.XML",
                   {{"DUPE", "计算性名称"}, {"QDJAFHJ", "清单建安合价计算"}});
        WriteRules(home / "RuleSpecial" / "招标" / "CheckConfig.XML", {{"JBXXKZ", "招标基本信息为空"}});

        TCheckResultList whole, dam;
        Add(whole, "JBXX", "JBXXKZ", 3, "3", "招标编号", "", "");
        Add(whole, "JZBF", "QDJAFHJ", 9, "500101002009", "整个工程的清单", "1", "2");
        Add(dam, "JBXX", "JBXXKZ", 5, "5", "单项的基本信息", "", "");
        Add(dam, "JZBF", "QDJAFHJ", 4, "500101002001", "一般土方开挖", "828000", "828570");
        Add(dam, "LXGZ", "DUPE", 2, "2", "人工", "-1", "");
        Add(dam, "SGJXTB", "NONE", 7, "JX001", "挖掘机", "1224", "1300");
        Add(dam, "XYZ", "QDJAFHJ", 1, "X1", "无名表", "", "");
        store.Add("基本信息", whole);
        store.Add("大坝工程", dam);
    }

    test::TTempDir dir;
    fs::path home = dir.path();
    TCheckResultStore store;
};

TEST_F(CheckReport, TakesBasicInformationFromTheWholeProjectAndTheRestFromSubProjects) {
    TCheckReport report(home, false, store);
    EXPECT_EQ(Rows(report), (std::vector<std::string>{
                                "基本信息|基本信息为空|3|3|招标编号||",
                                "大坝工程: 分类分项-建筑工程|清单建安合价计算|4|500101002001|一般土方开挖|828000|828570",
                                "大坝工程: 零星项目|规范性名称|2|2|人工|-1|",
                                "大坝工程: 工料分析-施工机械台班||7|JX001|挖掘机|1224|1300",
                                "|清单建安合价计算|1|X1|无名表||",
                            }));
}

// The tender side names checks from its normative rules only.
TEST_F(CheckReport, TenderSideReadsOnlyItsNormativeRules) {
    TCheckReport report(home, true, store);
    const auto rows = Rows(report);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "基本信息|招标基本信息为空|3|3|招标编号||");
    EXPECT_EQ(rows[1], "大坝工程: 分类分项-建筑工程||4|500101002001|一般土方开挖|828000|828570");
    EXPECT_EQ(rows[2], "大坝工程: 零星项目||2|2|人工|-1|");
}

// Every caption a table code gets behind the sub-project's name.
TEST(CheckReportCaptions, EachTableCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"JZBF", ": 分类分项-建筑工程"}, {"JDBF", ": 分类分项-机电工程"},     {"JSBF", ": 分类分项-金属工程"},
        {"LSBF", ": 措施项目"},          {"ZYCL", ": 工料分析-主要材料"},     {"FLSZ", ": 费率设置"},
        {"GCHZ", ": 工程汇总"},          {"QTXM", ": 其他项目"},              {"LXGZ", ": 零星项目"},
        {"RCJHZ", ": 工料分析-人材机汇总"}, {"JGCL", ": 工料分析-甲供材料"},   {"JGJX", ": 工料分析-甲供机械"},
        {"HNTSJPHB", ": 工料分析-配合比"}, {"SGJXTB", ": 工料分析-施工机械台班"}, {"jzbf", nullptr},
        {"JZGC", nullptr}};
    TCheckResultList sub;
    for (const auto& [code, caption] : cases)
        Add(sub, code, "X", 1, "", "", "", "");
    TCheckResultStore store;
    store.Add("基本信息", {});
    store.Add("溢洪道", sub);
    test::TTempDir dir;
    TCheckReport report(dir.path(), false, store);
    const auto rows = Rows(report);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(0, rows[i].find('|')),
                  cases[i].second ? std::string("溢洪道") + cases[i].second : std::string())
            << cases[i].first;
}

} // namespace
} // namespace kv
