// The reports over one table or a few: the blank lines of an empty
// sub-project, the writing room of the day-work form, the summary with the
// bills' divisions, and the resource and price forms.

#include "data_set_util.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::At;
using test::Num;
using test::Set;
using test::Str;

TOOUnitRecord& AddSummary(TOOUnitDataList& list, const std::string& name, const std::string& variable = "",
                          double total = 0) {
    TOOUnitRecord& r = list.Items(list.Add())->R();
    r.Name.Set(name);
    r.Variable.Set(variable);
    r.Total = total;
    return r;
}

// An empty sub-project: every form prints its fixed grid of empty lines.
TEST(TableReports, EmptySubProjectGivesTheBlankLinesOfEachForm) {
    struct TCase {
        const char* name;
        std::size_t rows;
        const char* field; // the one value of a blank line, or none
        const char* value;
    };
    const TCase cases[] = {
        {"JBXX", 21, "", ""},      {"FL", 21, "", ""},        {"RCJ_ZYCL", 21, "", ""},
        {"RCJ_CJHZ", 21, "特材", "电"}, {"RCJ_JGCL", 21, "", ""}, {"RCJ_JGJX", 21, "", ""},
        {"ZBCLHZ", 21, "", ""},    {"RCJ_DFS", 15, "特材", "电"}, {"GCHZ", 21, "", ""},
        {"QTXM", 21, "", ""},      {"LXXM", 21, "", ""},      {"FDJ", 21, "", ""},
        {"SDJ", 21, "", ""},       {"DDJ", 21, "", ""},       {"SSL", 21, "", ""},
        {"SSLGX", 21, "", ""},     {"JXTB", 13, "", ""},      {"PHB", 11, "", ""},
        {"GCZJFB", 0, "", ""},     {"GCZJFB_GBZ", 0, "", ""}, {"GCHZ_SPECIAL_ALL", 12, "", ""},
    };
    test::TSubProject sub;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TReportDataSet main = test::FillSet(c.name, &sub.db);
        ASSERT_EQ(main.rows.size(), c.rows);
        for (std::size_t i = 0; i < main.rows.size(); ++i) {
            EXPECT_TRUE(test::BlankBut(main, i, c.field));
            if (*c.field) {
                EXPECT_EQ(Str(At(main, i, c.field)), c.value);
            }
        }
    }
}

TEST(TableReports, DayWorkLeavesWritingRoom) {
    struct TCase {
        const char* what;
        std::vector<std::pair<const char*, const char*>> rows; // 项目名称, 引用号
        std::vector<std::string> printed;                       // 项目名称 of each line, "" for room
    };
    const TCase cases[] = {
        {"empty headings",
         {{"零星工作项目", "YSST_LXGZ_HJ"}, {"人工", "YSST_LXGZ_RG"}, {"材料", "YSST_LXGZ_CL"}, {"机械", "YSST_LXGZ_JX"}},
         {"零星工作项目", "人工", "", "", "材料", "", "", "机械", "", ""}},
        {"headings with rows",
         {{"人工", "YSST_LXGZ_RG"}, {"普工", ""}, {"材料", "YSST_LXGZ_CL"}, {"水泥", ""}, {"机械", "YSST_LXGZ_JX"},
          {"挖掘机", ""}},
         {"人工", "普工", "材料", "水泥", "机械", "挖掘机"}},
        {"only the first heading of a name",
         {{"人工", "YSST_LXGZ_RG"}, {"普工", ""}, {"人工", "YSST_LXGZ_RG"}, {"材料", "YSST_LXGZ_CL"}},
         {"人工", "普工", "人工", "材料"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TSubProject sub;
        for (const auto& [name, variable] : c.rows)
            AddSummary(sub.db.LXXM, name, variable);
        const TReportDataSet main = test::FillSet("LXXM", &sub.db);
        std::vector<std::string> printed;
        for (std::size_t i = 0; i < main.rows.size(); ++i)
            printed.push_back(test::IsNull(At(main, i, "项目名称")) ? "" : Str(At(main, i, "项目名称")));
        EXPECT_EQ(printed, c.printed);
    }
}

// GCZJFB: the bills' root and division rows under each bill's total, the
// other items under theirs; GCZJFB_GBZ adds the day-work total.
TEST(TableReports, SummaryWithDivisions) {
    test::TSubProject sub;
    AddSummary(sub.db.GCHZ, "建筑工程", "YSST_JZBF_HJ", 170);
    AddSummary(sub.db.GCHZ, "其他项目", "YSST_QTXM_HJ", 30);
    AddSummary(sub.db.GCHZ, "合计", "YSST_GCHZ_HJ", 200);
    for (const auto& [kind, name] : {std::pair{"1", "建筑工程"}, std::pair{"2", "土方工程"}, std::pair{"8", "开挖"},
                                     std::pair{"部", "文字"}, std::pair{"6", "六级"}, std::pair{"7", "暂列"}}) {
        TFBFXRecord& r = sub.db.JZGC.Items(sub.db.JZGC.Add())->R();
        r.Type.Set(kind);
        r.Name.Set(name);
        r.Attr.Set(std::string(name) + "特征");
        r.Total = 10;
    }
    AddSummary(sub.db.QTXM, "暂列金额", "YSST_QTXM_YLJ", 30);
    AddSummary(sub.db.LXXM, "零星工作项目", "YSST_LXGZ_HJ", 5);
    AddSummary(sub.db.LXXM, "人工", "YSST_LXGZ_RG", 5);
    const auto lines = [&](const char* name) {
        const TReportDataSet main = test::FillSet(name, &sub.db);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < main.rows.size(); ++i)
            out.push_back(Str(At(main, i, "项目名称")) + "|" + Str(At(main, i, "引用号")) + "|" +
                          Str(At(main, i, "型号规格")) + "|" + std::to_string(static_cast<int>(Num(At(main, i, "Level")))));
        return out;
    };
    const std::vector<std::string> summary{"建筑工程|YSST_JZBF_HJ||0",  "建筑工程|1|建筑工程特征|9",
                                           "土方工程|2|土方工程特征|9", "六级|6|六级特征|9",
                                           "其他项目|YSST_QTXM_HJ||0",  "暂列金额|YSST_QTXM_YLJ||0",
                                           "合计|YSST_GCHZ_HJ||0"};
    EXPECT_EQ(lines("GCZJFB"), summary);
    std::vector<std::string> withDayWork = summary;
    withDayWork.push_back("零星工作项目|YSST_LXGZ_HJ||0");
    EXPECT_EQ(lines("GCZJFB_GBZ"), withDayWork);
}

TEST(TableReports, OtherItemsAndSummaryFields) {
    test::TSubProject sub;
    TOOUnitRecord& r = AddSummary(sub.db.QTXM, "暂列金额", "YSST_QTXM_YLJ", 300);
    r.Quantity.Set("1");
    r.Price = 300;
    r.Spe.Set("规格");
    r.Level = 1;
    const TReportDataSet others = test::FillSet("QTXM", &sub.db);
    EXPECT_EQ(others.fields, (std::vector<std::string>{"UID", "FlagLock", "序号", "项目名称", "单位", "备注", "合计",
                                                       "引用号", "数量", "单价", "型号规格", "Level"}));
    EXPECT_EQ(Str(At(others, 0, "数量")), "1");
    EXPECT_EQ(Num(At(others, 0, "单价")), 300);
    EXPECT_TRUE(test::IsNull(At(others, 0, "型号规格")));
    EXPECT_EQ(Str(At(others, 0, "UID")).size(), 38u);
    AddSummary(sub.db.GCHZ, "合计", "YSST_GCHZ_HJ", 1).Spe.Set("规格");
    const TReportDataSet summary = test::FillSet("GCHZ", &sub.db);
    EXPECT_TRUE(test::IsNull(At(summary, 0, "数量")));
    EXPECT_TRUE(test::IsNull(At(summary, 0, "单价")));
    EXPECT_EQ(Str(At(summary, 0, "型号规格")), "规格");
}

TRCJUnitRecord& AddResource(TRCJUnitDataList& list, const std::string& code, const std::string& name, double price = 0) {
    TRCJUnitRecord& r = list.Items(list.Add())->R();
    r.Code.Set(code);
    r.Name.Set(name);
    r.Price = price;
    return r;
}

TEST(TableReports, ResourceForms) {
    test::TSubProject sub;
    AddResource(sub.db.CJHZ, "CL001", "水泥").ResourceMark = 0;
    AddResource(sub.db.CJHZ, "D001", "电").ResourceMark = 1;
    AddResource(sub.db.JGJX, "JX001", "挖掘机", 1200).SupplyCondition.Set("现场");
    TRCJUnitRecord& material = AddResource(sub.db.ZYCL, "CL001", "水泥");
    material.TenderProvided = 1;
    // Marked resources only, and no blank lines for a summary without any.
    const TReportDataSet dfs = test::FillSet("RCJ_DFS", &sub.db);
    ASSERT_EQ(dfs.rows.size(), 1u);
    EXPECT_EQ(Str(At(dfs, 0, "材料名称")), "电");
    sub.db.CJHZ.Items(1)->R().ResourceMark = 0;
    EXPECT_TRUE(test::FillSet("RCJ_DFS", &sub.db).rows.empty());
    // The tenderee's machines give their price as supply and budget price;
    // with no materials the blank lines follow them.
    const TReportDataSet supplied = test::FillSet("ZBCLHZ", &sub.db);
    ASSERT_EQ(supplied.rows.size(), 22u);
    EXPECT_EQ(Num(At(supplied, 0, "供应单价")), 1200);
    EXPECT_EQ(Num(At(supplied, 0, "预算价")), 1200);
    EXPECT_TRUE(test::IsNull(At(supplied, 0, "单价")));
    EXPECT_EQ(Str(At(supplied, 0, "供应条件")), "现场");
    EXPECT_TRUE(test::BlankBut(supplied, 21));
    const TReportDataSet main = test::FillSet("RCJ_ZYCL", &sub.db);
    EXPECT_EQ(At(main, 0, "IsZBCL"), TReportValue(true));
    EXPECT_EQ(At(main, 0, "IsPSCLORSB"), TReportValue(false));
    EXPECT_TRUE(test::IsNull(At(main, 0, "人材机类别")));
}

TEST(TableReports, MachineShiftCodesAndMixPriceNames) {
    test::TSubProject sub;
    for (const char* code : {"01001#2", "01002", "#3"})
        sub.db.JXTB.Items(sub.db.JXTB.Add())->R().Code.Set(code);
    TConstructCLRecord& fuel = sub.db.JXTBCL.Items(sub.db.JXTBCL.Add())->R();
    fuel.Code.Set("CL006");
    fuel.LimitedPrice = 2.99;
    const TReportData shifts = test::FillByName("JXTB", &sub.db);
    const TReportDataSet& main = Set(shifts, "Dataset");
    EXPECT_EQ(Str(At(main, 0, "编码")), "01001");
    EXPECT_EQ(Str(At(main, 1, "编码")), "01002");
    EXPECT_EQ(Str(At(main, 2, "编码")), "");
    const TReportDataSet& fuels = Set(shifts, "frxDatasetPrice");
    ASSERT_EQ(fuels.rows.size(), 1u);
    EXPECT_EQ(Num(At(fuels, 0, "限价")), 2.99);

    AddResource(sub.db.CJHZ, "CL001", "水泥");
    AddResource(sub.db.CJHZ, "CL001", "水泥（第二条）");
    for (const char* code : {"CL001", "CL009", "cl001"})
        sub.db.PHBCL.Items(sub.db.PHBCL.Add())->R().Code.Set(code);
    const TReportData mixes = test::FillByName("PHB", &sub.db);
    EXPECT_EQ(Set(mixes, "Dataset").rows.size(), 11u);
    const TReportDataSet& prices = Set(mixes, "frxDatasetPrice");
    ASSERT_EQ(prices.rows.size(), 3u);
    EXPECT_EQ(Str(At(prices, 0, "名称")), "水泥");
    EXPECT_EQ(Str(At(prices, 1, "名称")), "");
    EXPECT_EQ(Str(At(prices, 2, "名称")), "");
}

TEST(TableReports, BasicInformationOfTheSubProject) {
    test::TSubProject sub;
    TKVXmlDataBase project(sub.dir / "ATemp.xml");
    project.JBXX.Items(project.JBXX.Add())->R().Name.Set("工程名称");
    TJBXXRecord& r = sub.db.JBXX.Items(sub.db.JBXX.Add())->R();
    r.Name.Set("单项工程名称");
    r.Required.Set("招标");
    const TReportDataSet main = test::FillSet("JBXX", &sub.db, "Dataset", &project);
    ASSERT_EQ(main.rows.size(), 1u);
    EXPECT_EQ(Str(At(main, 0, "项目名称")), "单项工程名称");
    EXPECT_EQ(Str(At(main, 0, "必填项")), "招标");
}

TEST(TableReports, EveryRegisteredNameCreatesItsReport) {
    const TReportFactory& registry = ReportRegistry();
    for (int i = 0; i < registry.ReportCount(); ++i)
        EXPECT_NO_THROW(registry.CreateReport(registry.ReportEntry(i).name)) << registry.ReportEntry(i).name;
}

} // namespace
} // namespace kv
