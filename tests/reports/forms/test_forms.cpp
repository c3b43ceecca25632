// The shipped forms over the sample projects, reached as a new user reaches
// them: the bid edition's 新建 from the sample tender file, then
// 导入标准接口数据 with each sub-project's priced file.

#include "exchange/u_ExchangeCommands.h"
#include "packaging/u_NewProject.h"
#include "reports/u_Fr3Template.h"
#include "reports/u_ReportBase.h"
#include "reports/u_ReportEngine.h"
#include "shell/project/u_LifeCycle.h"
#include "core/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace kv {
namespace {

// An amount as the forms print it: two decimals, thousands grouped.
std::string Amount(double value) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
    std::string whole = digits, cents = whole.substr(whole.size() - 3);
    whole.resize(whole.size() - 3);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), ",");
    return (value < 0 ? "-" : "") + whole + cents;
}

// The lines of a PDF's text as laid out, each without its blanks, by page.
std::vector<std::vector<std::string>> Pages(const fs::path& pdf) {
    const std::string text = test::CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (const char c : text) {
        if (c == '\f') {
            pages.emplace_back();
        } else if (c == '\n') {
            pages.back().push_back(line);
            line.clear();
        } else if (c != ' ') {
            line += c;
        }
    }
    if (pages.back().empty())
        pages.pop_back();
    return pages;
}

bool HasLine(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        size_t at = 0;
        for (const auto& part : parts)
            if ((at = line.find(part, at)) == std::string::npos)
                return false;
        return true;
    });
}

// A line that begins with `number` and then `code` (the text of a row
// comes without the blanks between its cells).
bool StartsWithNumber(const std::vector<std::string>& lines, int number, const std::string& code) {
    const std::string start = std::to_string(number) + code;
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

// The new-bid window as a user fills it: the sample tender file, then 确定.
class TNewBidUi : public TScriptedProjectUi {
public:
    std::optional<fs::path> NewBidProject(TPrjAttri& attri) override {
        const TFolders folders = TFolders::Resolve();
        TScriptedPrompt prompt;
        TNewBidProject window(folders.ProjectsFolder(), folders.programFolder, [](const std::string&) {}, &prompt);
        if (!window.ReadTenderFile(folders.programFolder / "samples/示例招标工程.招标文件"))
            return std::nullopt;
        bool accepted = false;
        auto file = window.Confirm(attri, prompt, accepted);
        return accepted ? file : std::nullopt;
    }
};

class Forms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TTempDir;
        home_ = dir_->path() / "program";
        test::CopyProgramFolder(home_);
        guard_ = new test::THomeGuard(home_);
        folders_ = {home_, dir_->path() / "scratch"};
        folders_.EnsureFolders();
        settings_ = TProgramSettings::Load(home_);
    }
    static void TearDownTestSuite() {
        delete guard_;
        delete dir_;
    }

    // The forms of one side's folder, by name.
    static std::set<std::string> Shipped(const char* folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(home_ / folder))
            if (e.path().extension() == ".fr3")
                names.insert(e.path().stem().string());
        return names;
    }

    // Renders a form over a sub-project with the class its .rpm names; the
    // pages' lines. Whatever the render could not print fails the test.
    static std::vector<std::vector<std::string>> Render(const char* folder, const std::string& name,
                                                        TProjectWorkspace& ws, int sub) {
        const fs::path templ = home_ / folder / (name + ".fr3");
        const std::string token = ReportToken(templ);
        EXPECT_FALSE(token.empty()) << name;
        auto report = ReportRegistry().CreateReport(UpperAscii(token));
        TSPrjData& s = *ws.SubProjects().at(static_cast<size_t>(sub));
        report->SetupReport(templ, s.DataBase.get(), s.Name, &ws.ProjectData());
        TLoadedReport loaded = report->LoadReport();
        std::vector<std::string> notes;
        loaded.data.log = [&](const std::string& note) { notes.push_back(note); };
        const fs::path pdf = dir_->path() / (std::string(folder) + "-" + std::to_string(sub) + "-" + name + ".pdf");
        const int count = RenderReportToPdf(loaded.report, loaded.data, pdf);
        EXPECT_TRUE(notes.empty()) << name << ": " << notes.front();
        auto pages = Pages(pdf);
        EXPECT_EQ(static_cast<int>(pages.size()), count) << name;
        // Forms with a table repeat their title at the top and number their
        // pages at the foot; notes number them. Covers stand alone.
        const std::string title = name.substr(name.find(' ') + 1);
        const bool cover = title == "封面" || title == "投标总价";
        const bool notesPage = title == "填表说明" || title == "总说明";
        for (int p = 0; p < count && !cover; ++p) {
            const auto& lines = pages[static_cast<size_t>(p)];
            if (!notesPage) {
                EXPECT_TRUE(HasLine(lines, {title})) << name << " page " << p + 1;
                EXPECT_TRUE(HasLine(lines, {"工程名称：青龙河水库除险加固工程", "单项工程：" + s.Name}))
                    << name << " page " << p + 1;
            }
            EXPECT_TRUE(HasLine(lines, {"第" + std::to_string(p + 1) + "页共" + std::to_string(count) + "页"}))
                << name << " page " << p + 1;
        }
        return pages;
    }

    static std::vector<std::string> AllLines(const std::vector<std::vector<std::string>>& pages) {
        std::vector<std::string> all;
        for (const auto& p : pages)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    static std::string Text(const TDataItem& row, const char* field) { return std::get<std::string>(row.Get(field)); }
    static double Number(const TDataItem& row, const char* field) { return std::get<double>(row.Get(field)); }

    static test::TTempDir* dir_;
    static test::THomeGuard* guard_;
    static fs::path home_;
    static TFolders folders_;
    static TProgramSettings settings_;
};

test::TTempDir* Forms::dir_ = nullptr;
test::THomeGuard* Forms::guard_ = nullptr;
fs::path Forms::home_;
TFolders Forms::folders_;
TProgramSettings Forms::settings_;

TEST_F(Forms, NewBidFromTheSampleTenderFileTakesThePricedFilesAndPrintsEveryForm) {
    const std::set<std::string> tenderForms = Shipped("招标报表"), bidForms = Shipped("投标报表");
    for (const char* name : {"表2-1 封面", "表2-4 工程量清单汇总表", "表2-5 建筑工程分类分项工程量清单",
                             "表2-11 招标人供应材料价格表", "表2-12 招标人提供施工设施表"})
        EXPECT_TRUE(tenderForms.count(name)) << name;
    // The bid side: the two root forms and one form for each number 3 to 18.
    std::set<int> numbers;
    for (const auto& name : bidForms)
        numbers.insert(std::stoi(name.substr(name.find('-') + 1)));
    EXPECT_EQ(numbers.size(), 18u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 18);

    // 新建: the new-bid window over the sample tender file, then 确定.
    TNewBidUi ui;
    ui.password = "123456";
    TProjectLifeCycle life(folders_, false, settings_, ui);
    ASSERT_TRUE(life.New()) << (ui.Shown().empty() ? std::string() : ui.Shown().back().text);
    TProjectWorkspace& ws = *life.Project();
    ASSERT_EQ(ws.SubProjects().size(), 2u);

    // The tender's forms over the tender project as it came.
    for (const auto& name : tenderForms)
        Render("招标报表", name, ws, 0);

    // 导入标准接口数据 of each sub-project.
    TSilentProgress progress;
    TScriptedPrompt prompt;
    TExchangeContext exchange{ws, false, settings_, prompt, progress, {}, {}};
    for (const auto& [sub, file] : {std::pair{0, "1-枢纽工程.组价文件"}, std::pair{1, "2-灌区渠系工程.组价文件"}}) {
        ASSERT_TRUE(ImportStandardFile(exchange, sub, home_ / "samples" / file)) << prompt.Shown().back().text;
        EXPECT_EQ(prompt.Shown().back().text, "导入成功!");
    }

    // The bidder's entries in the project's basic information: the bidder
    // and the bid total, the sum of the sub-projects' cost summaries.
    double total = 0;
    for (const auto& sub : ws.SubProjects())
        for (int i = 0; i < sub->DataBase->GCHZ.Count(); ++i)
            if (Text(*sub->DataBase->GCHZ.Item(i), "引用号") == "YSST_GCHZ_HJ")
                total += Number(*sub->DataBase->GCHZ.Item(i), "合计");
    ASSERT_GT(total, 0);
    auto& info = ws.ProjectData().JBXX;
    for (int i = 0; i < info.Count(); ++i) {
        const std::string variable = Text(*info.Item(i), "引用号");
        if (variable == "JBXX_TB_TBR")
            info.Item(i)->Set("内容", std::string("青州宏泰水利水电工程有限公司"));
        else if (variable == "YSST_GCHZ_HJ")
            info.Item(i)->Set("内容", RoundTo(total, -2));
    }

    std::map<std::string, std::vector<std::vector<std::string>>> printed;
    for (int sub = 0; sub < 2; ++sub)
        for (const auto& name : bidForms)
            printed[std::to_string(sub) + name] = Render("投标报表", name, ws, sub);

    // The bid total in figures and in capitals.
    const auto bidTotal = AllLines(printed["0表3-2 投标总价"]);
    EXPECT_TRUE(HasLine(bidTotal, {"投标总价（小写）", Amount(total) + "元"})) << Amount(total);
    EXPECT_TRUE(HasLine(bidTotal, {"投标总价（大写）", RMB(total)})) << RMB(total);
    EXPECT_TRUE(HasLine(bidTotal, {"投标人", "青州宏泰水利水电工程有限公司"}));

    // Each bill form: the 合计 is the bill's root total, and a bill item's
    // line reads its unit, unit price and total in their columns.
    const std::pair<const char*, TFBFXDataList TKVDataBase::*> bills[] = {
        {"表3-4 建筑工程分类分项工程量清单计价表", &TKVDataBase::JZGC}, {"表3-7 措施项目清单计价表", &TKVDataBase::CSXM}};
    for (int sub = 0; sub < 2; ++sub) {
        TKVDataBase& db = *ws.SubProjects()[static_cast<size_t>(sub)]->DataBase;
        for (const auto& [form, list] : bills) {
            SCOPED_TRACE(std::string(form) + " " + std::to_string(sub));
            const auto lines = AllLines(printed[std::to_string(sub) + form]);
            const TFBFXDataList& bill = db.*list;
            ASSERT_GT(bill.Count(), 2);
            EXPECT_TRUE(HasLine(lines, {"合计", Amount(Number(*bill.Item(0), "建安合价"))}));
            for (int i = 0; i < bill.Count(); ++i)
                if (Text(*bill.Item(i), "类别") == "8") {
                    const TDataItem& item = *bill.Item(i);
                    EXPECT_TRUE(HasLine(lines, {Text(item, "项目编码"), Text(item, "项目名称"), Text(item, "单位"),
                                                Amount(Number(item, "建安单价")), Amount(Number(item, "建安合价"))}))
                        << Text(item, "项目名称");
                    break;
                }
        }
    }
    // The equipment bill prints its equipment and installation totals.
    const TFBFXDataList& metal = ws.SubProjects()[0]->DataBase->JSGC;
    EXPECT_TRUE(HasLine(AllLines(printed["0表3-6 金属结构设备及安装工程分类分项工程量清单计价表"]),
                        {"合计", Amount(Number(*metal.Item(0), "设备费合价")), Amount(Number(*metal.Item(0), "建安合价"))}));
    // A unit-price analysis ends on the norm's unit price; a main material
    // shows its budget price.
    const TFBFXDataList& building = ws.SubProjects()[0]->DataBase->JZGC;
    for (int i = 0; i < building.Count(); ++i)
        if (Text(*building.Item(i), "类别") == "10") {
            EXPECT_TRUE(HasLine(AllLines(printed["0表3-16 单价计算表"]),
                                {"单价合计", Amount(Number(*building.Item(i), "建安单价"))}));
            break;
        }
    // The two evaluation lists print the bill items and main materials
    // marked for the evaluation, and only those (the sample marks some of
    // each kind and leaves others).
    int marked = 0, unmarked = 0;
    for (int sub = 0; sub < 2; ++sub) {
        TKVDataBase& db = *ws.SubProjects()[static_cast<size_t>(sub)]->DataBase;
        const auto items = AllLines(printed[std::to_string(sub) + "表3-17 参与商务标评审的工程量清单项目表"]);
        for (const TFBFXDataList* bill : {&db.JZGC, &db.JDGC, &db.JSGC}) {
            int number = 0; // each bill's items are numbered from 1
            for (int i = 0; i < bill->Count(); ++i) {
                const TDataItem& item = *bill->Item(i);
                if (Text(item, "类别") != "8")
                    continue;
                const bool flag = std::get<bool>(item.Get("主要清单"));
                ++(flag ? marked : unmarked);
                EXPECT_EQ(HasLine(items, {Text(item, "项目编码"), Text(item, "项目名称")}), flag)
                    << sub << " " << Text(item, "项目名称");
                if (flag)
                    EXPECT_TRUE(StartsWithNumber(items, ++number, Text(item, "项目编码")))
                        << sub << " " << number << " " << Text(item, "项目编码");
            }
        }
        const auto prices = AllLines(printed[std::to_string(sub) + "表3-18 参与商务标评审的主要材料和设备价格表"]);
        for (int i = 0; i < db.ZYCL.Count(); ++i) {
            const TDataItem& material = *db.ZYCL.Item(i);
            const bool flag = std::get<bool>(material.Get("参与评审的材料或设备"));
            ++(flag ? marked : unmarked);
            EXPECT_EQ(HasLine(prices, {Text(material, "编码"), Text(material, "材料名称")}), flag)
                << sub << " " << Text(material, "材料名称");
        }
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(unmarked, 0);
    const auto& materials = ws.SubProjects()[0]->DataBase->ZYCL;
    ASSERT_GT(materials.Count(), 0);
    EXPECT_TRUE(HasLine(AllLines(printed["0表3-14 主要材料预算价格汇总表"]),
                        {Text(*materials.Item(0), "材料名称"), Amount(Number(*materials.Item(0), "单价"))}));
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts need it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
