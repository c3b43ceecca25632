// kvbd-cli check on projects whose total is split over several
// sub-projects: totals that agree to the cent give no project-total
// finding, whatever doubles make of their sum.

#include "cli/kv_cli.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace kv {
namespace {

class CheckCli : public ::testing::Test {
protected:
    void SetUp() override { test::CopyProgramFolder(home); }

    int Cli(std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), {"--home", home.string()});
        std::ostringstream o, e;
        const int code = cli::RunCli(args, o, e);
        out = o.str() + e.str();
        return code;
    }

    // An unpacked project stating `total` (text) in its basic information,
    // with one sub-project per amount in `parts`.
    fs::path Project(const std::string& name, const std::string& total, const std::vector<double>& parts) {
        nlohmann::json subs = nlohmann::json::array();
        for (std::size_t i = 0; i < parts.size(); ++i)
            subs.push_back({{"name", "单项" + std::to_string(i + 1)},
                            {"tables", {{"GCHZ", {{{"引用号", "YSST_GCHZ_HJ"}, {"项目名称", "合计"}, {"合计", parts[i]}}}}}}});
        const nlohmann::json project = {{"name", "示例工程"},        {"owner", "建设单位"},
                                         {"password", "123456"},     {"lockPassword", "654321"},
                                         {"jbxx", {{{"引用号", "YSST_GCHZ_HJ"}, {"内容", total}}}},
                                         {"subprojects", subs}};
        test::WriteFile(dir / (name + ".json"), project.dump());
        std::string out;
        EXPECT_EQ(Cli({"project", "build", (dir / (name + ".json")).string(), (dir / (name + ".QX")).string()}, out), 0)
            << out;
        EXPECT_EQ(Cli({"project", "unpack", (dir / (name + ".QX")).string(), (dir / name).string()}, out), 0) << out;
        return dir / name;
    }

    // The project-total findings of a computational check over the whole
    // project, as "Value CalValue".
    std::vector<std::string> ProjectTotalFindings(const fs::path& project) {
        std::string out;
        EXPECT_EQ(Cli({"check", "--project", project.string(), "--kind", "0", "--json"}, out), 0) << out;
        const auto doc = nlohmann::json::parse(out);
        std::vector<std::string> found;
        // The findings, also where a summary stands beside them.
        for (const auto& f : doc.is_array() ? doc : doc.at("findings"))
            if (f["CheckType"] == "JBXXTBZZJ")
                found.push_back(f["Value"].get<std::string>() + " " + f["CalValue"].get<std::string>());
        return found;
    }

    test::TTempDir dir;
    fs::path home = dir / "program";
};

std::string CentsText(std::int64_t cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

// The fee rates of a norm are checked against the rate settings of the
// category chosen on the rate page, which the command reads from FLSZ.ini.
TEST_F(CheckCli, NormFeeRatesFollowTheRatePageChoicesOfTheProject) {
    // One norm whose 管理费 is 8 % where its rate class (1) says 6 %.
    const std::string project = R"({"name": "示例工程", "owner": "建设单位", "password": "123456",
        "lockPassword": "654321", "subprojects": [{"name": "大坝工程", "tables": {
        "JZGC": [{"类别": "1", "项目名称": "建筑工程"},
                 {"类别": "8", "项目编码": "500101002001", "项目名称": "一般土方开挖", "单位": "m3"},
                 {"类别": "10", "项目编码": "10001", "项目名称": "挖掘机挖土", "取费类别": 1,
                  "FeeLines": [{"费用名称": "管理费", "费率": 8}]}],
        "FLSZ": [{"费率名称": "土石方工程", "费率ID": 1, "管理费": 6, "规费": -1, "利润": -1, "税金": -1}]}}]})";
    test::WriteFile(dir / "rates.json", project);
    std::string out;
    ASSERT_EQ(Cli({"project", "build", (dir / "rates.json").string(), (dir / "rates.QX").string()}, out), 0) << out;
    ASSERT_EQ(Cli({"project", "unpack", (dir / "rates.QX").string(), (dir / "rates").string()}, out), 0) << out;
    const auto rateFindings = [&] {
        std::string text;
        EXPECT_EQ(Cli({"check", "--project", (dir / "rates").string(), "--kind", "1", "--json"}, text), 0) << text;
        const auto doc = nlohmann::json::parse(text);
        std::vector<std::string> found;
        for (const auto& f : doc.at("findings"))
            if (f["CheckType"] == "DEQFXYFJC")
                found.push_back(f["Value"].get<std::string>() + " " + f["CalValue"].get<std::string>());
        return found;
    };
    test::WriteFile(dir / "rates/FLSZ.ini", "[费率设置]\n工程性质=\n工程类别=\n施工地区=\n");
    EXPECT_TRUE(rateFindings().empty()); // no category chosen: nothing to hold the rates to
    test::WriteFile(dir / "rates/FLSZ.ini", "[费率设置]\n工程性质=\n工程类别=枢纽工程\n施工地区=\n");
    // Once in the run over the whole project, once in the sub-project's.
    EXPECT_EQ(rateFindings(), (std::vector<std::string>{"管理费8 6", "管理费8 6"}));
}

TEST_F(CheckCli, TotalsThatAgreeToTheCentGiveNoProjectTotalFinding) {
    // (stated total in cents, sub-project totals in cents): 10.1 + 20.2 is
    // not 30.3 in doubles; then random splits into 2 to 5 sub-projects.
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> splits{{3030, {1010, 2020}}};
    std::mt19937_64 random(7);
    for (int n = 0; n < 4; ++n) {
        const std::int64_t total = std::uniform_int_distribution<std::int64_t>(2, 10'000'000'000)(random);
        const int parts = 2 + n;
        std::vector<std::int64_t> cuts{0, total};
        for (int k = 1; k < parts; ++k)
            cuts.push_back(std::uniform_int_distribution<std::int64_t>(0, total)(random));
        std::sort(cuts.begin(), cuts.end());
        std::vector<std::int64_t> amounts;
        for (int k = 0; k < parts; ++k)
            amounts.push_back(cuts[static_cast<std::size_t>(k) + 1] - cuts[static_cast<std::size_t>(k)]);
        splits.emplace_back(total, amounts);
    }
    for (std::size_t n = 0; n < splits.size(); ++n) {
        const auto& [total, amounts] = splits[n];
        std::vector<double> parts;
        for (const std::int64_t cents : amounts)
            parts.push_back(static_cast<double>(cents) / 100);
        SCOPED_TRACE(CentsText(total));
        EXPECT_EQ(ProjectTotalFindings(Project("split" + std::to_string(n), CentsText(total), parts)),
                  std::vector<std::string>{});
    }
    // A total a cent off is found, once, with both amounts.
    EXPECT_EQ(ProjectTotalFindings(Project("off", "30.31", {10.1, 20.2})), std::vector<std::string>{"30.31 30.3"});
}

} // namespace
} // namespace kv
