// The rule catalogue on small databases: which rows each rule reports, what
// its findings carry, and what the computational rules write back.

#include "checks/u_CheckRules.h"
#include "core/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kv {
namespace {

struct TFound {
    std::string table;
    TCheckResult finding;
};

class TCollected : public ICheckResults {
public:
    void AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) override {
        items.push_back({table, *finding});
    }
    std::vector<TFound> items;
};

class TStubVariables : public IVariables {
public:
    void AddVariable(const std::string& table, const std::string& name, const TGuidBytes& rowUid, TDataItem* item,
                     const std::string& value) override {
        vars.push_back({table, item, rowUid, value, name});
    }
    const TVariable* FindVariable(const std::string& name) const override {
        for (const TVariable& v : vars)
            if (v.Name == name)
                return &v;
        return nullptr;
    }
    std::vector<TVariable> vars;
};

class TStubHost : public ICheckHost {
public:
    TStubHost(std::string region, std::string category, std::string nature)
        : region_(std::move(region)), category_(std::move(category)), nature_(std::move(nature)) {}
    void SaveGrids(bool) override {}
    void LoadGrids() override {}
    std::string GetTaxRegion() override { return region_; }
    std::string GetProjectCategory() override { return category_; }
    std::string GetProjectNature() override { return nature_; }

private:
    std::string region_, category_, nature_;
};

std::string Uid(const TDataItem& row) {
    TGuidBytes uid;
    std::memcpy(uid.data(), row.Data(), uid.size());
    return GuidToString(uid);
}

// The four bills with the codes their findings are filed under.
const std::pair<TFBFXDataList TKVDataBase::*, const char*> kBills[] = {
    {&TKVDataBase::JZGC, "JZBF"}, {&TKVDataBase::JDGC, "JDBF"}, {&TKVDataBase::JSGC, "JSBF"}, {&TKVDataBase::CSXM, "LSBF"}};

class Rules : public ::testing::Test {
protected:
    // Runs the rule registered under `code` on db, as configured with the
    // description "核对".
    void Run(const std::string& code, ICheckHost* host = nullptr) {
        TCheckFactory factory;
        RegisterCheckRules(factory);
        const TCheckConfigItem item{code, "核对", "", true, code};
        TCheckContext context{results, variables, host, subProjects, tenderSide};
        auto rule = factory.CreateCheck(code, item, context);
        rule->Check(db, [this](int position, int max, const std::string& text) {
            progress.emplace_back(position, max, text);
        });
    }

    void Reset() {
        for (const auto& [bill, code] : kBills)
            (db.*bill).Clear();
        results.items.clear();
        progress.clear();
    }

    // A new bill row of kind code `type` whose numbers are all 0.
    static TFBFXRecord& Row(TFBFXDataList& bill, const char* type, const char* name = "") {
        TFBFXRecord& r = bill.Items(bill.Add())->R();
        auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
        std::memset(bytes + offsetof(TFBFXRecord, Ratio), 0, offsetof(TFBFXRecord, Remark) - offsetof(TFBFXRecord, Ratio));
        std::memset(bytes + offsetof(TFBFXRecord, LaborReserve), 0, sizeof(TFBFXRecord) - offsetof(TFBFXRecord, LaborReserve));
        r.RateClass = 0;
        r.Type.Set(type);
        r.Name.Set(name);
        return r;
    }

    static void AddFeeLine(TFBFXDataItem& row, const char* name, const char* formula, double rate) {
        TDEQFRecord& line = row.FeeLines.Items(row.FeeLines.Add())->R();
        line.Name.Set(name);
        line.Formula.Set(formula);
        line.Rate = rate;
    }

    // "table row value calValue" of every finding, in filing order.
    std::vector<std::string> Findings() const {
        std::vector<std::string> out;
        for (const auto& [table, f] : results.items)
            out.push_back(table + " " + std::to_string(f.RowId) + " " + f.Value + " " + f.CalValue);
        return out;
    }

    test::TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
    TCollected results;
    TStubVariables variables;
    std::vector<std::unique_ptr<TSPrjData>>* subProjects = nullptr;
    bool tenderSide = false;
    std::vector<std::tuple<int, int, std::string>> progress;
};

using Strings = std::vector<std::string>;

TEST_F(Rules, EveryCodeIsRegisteredAndRunsQuietlyOnAnEmptyProject) {
    const char* codes[] = {
        "JBXXTBZZJ", "FBFXFBMCCF", "FBFXFBMCKZ", "FBFXQDBMCD", "FBFXQDBMKZ", "FBFXQDBMCF", "FBFXQDMCKZ",
        "FBFXQDGCLISNULL", "FBFXQDGCLFZ", "FBFXQDJLDWISNULL", "FBFXDEBMKZ", "FBFXDEMCKZ", "FBFXDEDWKZ",
        "FBFXDEJADJFZ", "FBFXDESBFFZ", "FBFXDEXSKZ", "FBFXDEXSFZ", "FBFXDEGCLKZ", "FBFXDEGCLFZ", "FBFXQDJADJFZ",
        "FBFXQDSBFFZ", "RCJZYCLSLFZ", "RCJZYCLSLKZ", "RCJZYCLDJKZ", "RCJZYCLDJFZ", "RCJZYCLCLDJXYXJ",
        "RCJZYCLCLXJFZ", "FBSBFHJ", "FBJAFHJ", "FBSBFControl", "FBJAFControl", "FBFBSBFHJ", "FBFBJAFHJ", "GCHZHJ",
        "QTXMHJ", "LXXMHJ", "QDSBFHJ", "QDJAFHJ", "QDSBF", "QDJAF", "DESBFHJ", "DEJAFHJ", "DESBF", "DEJAF",
        "DEDJYH", "DESJ", "DELR", "DEGLF", "DECSF", "DEQFXYFJC", "Expression22", "FBFXQDSXX", "FBFXLXKZ",
        "FBFXQDSXX2", "FBFXDEJASBDJFZ", "FBFXQDGCLKZ", "FBFXQDGCLKZ_QF", "FBFXQDGCLKZ_FY", "FBFXQDGCLKZ_ZG",
        "FBFXQDJLDWISNULL_FY", "FBFXQDJLDWISNULL_QF", "FBFXQDJLDWISNULL_ZG"};
    for (const char* code : codes)
        EXPECT_NO_THROW(Run(code)) << code;
    EXPECT_TRUE(results.items.empty());
    // Codes compare exactly.
    EXPECT_THROW(Run("fbfxlxkz"), std::runtime_error);
}

TEST_F(Rules, BillScanReportsEveryRowAndNamesTheBillInErrors) {
    Row(db.JDGC, "8");
    Row(db.JDGC, "99");
    Run("FBFXLXKZ");
    using P = std::tuple<int, int, std::string>;
    EXPECT_EQ(progress, (std::vector<P>{{0, 1, "正在核对[JDBF]..."}, {1, 1, "正在核对[JDBF]..."}}));
    ASSERT_EQ(results.items.size(), 1u);
    const TCheckResult& f = results.items[0].finding;
    EXPECT_EQ(results.items[0].table, "JDBF");
    EXPECT_EQ(f.CheckType, "FBFXLXKZ");
    EXPECT_TRUE(f.MustRepear);
    EXPECT_EQ(f.RowId, 2);
    EXPECT_EQ(f.Value, "99");
    EXPECT_EQ(f.TableId, Uid(*db.JDGC.Items(1)));

    // The parent-division rule reads 类别 as a level.
    Row(db.JSGC, "2");
    Row(db.JSGC, "x");
    try {
        Run("FBFBJAFHJ");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "检查核对[JSBF]出错！");
    }
}

TEST_F(Rules, EntryRulesReportTheirRowKindsOnly) {
    struct Case {
        const char* code;
        const char* type;
        std::function<void(TFBFXRecord&)> fill;
        bool tender;
        std::optional<std::string> value; // none: no finding
    };
    const auto none = std::nullopt;
    const auto nothing = [](TFBFXRecord&) {};
    const Case cases[] = {
        {"FBFXFBMCKZ", "2", [](TFBFXRecord& r) { r.Name.Set("  "); }, false, ""},
        {"FBFXFBMCKZ", "3", [](TFBFXRecord& r) { r.Name.Set("土方"); }, false, none},
        {"FBFXFBMCKZ", "8", nothing, false, none},
        {"FBFXQDBMKZ", "8", [](TFBFXRecord& r) { r.Code.Set(" "); }, false, ""},
        {"FBFXQDBMCD", "8", [](TFBFXRecord& r) { r.Code.Set("500101001001"); }, false, none},
        {"FBFXQDBMCD", "8", [](TFBFXRecord& r) { r.Code.Set("50010100100A"); }, false, "50010100100A"},
        {"FBFXQDBMCD", "8", [](TFBFXRecord& r) { r.Code.Set("5001010010"); }, false, "5001010010"},
        {"FBFXQDMCKZ", "9", nothing, false, ""},
        {"FBFXQDJLDWISNULL", "8", nothing, false, ""},
        {"FBFXQDJLDWISNULL", "9", nothing, false, none},
        {"FBFXQDJLDWISNULL_FY", "9", nothing, false, ""},
        {"FBFXQDJLDWISNULL_QF", "8", [](TFBFXRecord& r) { r.Unit.Set("m3"); }, false, none},
        {"FBFXQDJLDWISNULL_QF", "8", nothing, false, ""},
        {"FBFXQDJLDWISNULL_ZG", "7", nothing, false, ""},
        {"FBFXQDGCLISNULL", "8", [](TFBFXRecord& r) { r.Quantity = 2; r.Fomulas.Set("2"); }, false, none},
        {"FBFXQDGCLISNULL", "8", [](TFBFXRecord& r) { r.Quantity = 2; r.Fomulas.Set("1*2"); }, false, ""},
        {"FBFXQDGCLISNULL", "8", [](TFBFXRecord& r) { r.Quantity = 2; r.Fomulas.Set("0"); }, false, ""},
        {"FBFXQDGCLISNULL", "8", [](TFBFXRecord& r) { r.Fomulas.Set("2"); }, false, ""},
        {"FBFXQDGCLFZ", "8", [](TFBFXRecord& r) { r.Quantity = -1; }, false, "-1"},
        {"FBFXQDGCLFZ", "8", nothing, false, none},
        {"FBFXQDGCLKZ", "7", nothing, false, "0"},
        {"FBFXQDGCLKZ_FY", "9", [](TFBFXRecord& r) { r.Quantity = -2.5; }, false, "-2.5"},
        {"FBFXQDGCLKZ_QF", "8", [](TFBFXRecord& r) { r.Quantity = 0.1; }, false, none},
        {"FBFXQDGCLKZ_QF", "8", [](TFBFXRecord& r) { r.Quantity = -0.1; }, false, "-0.1"},
        {"FBFXQDGCLKZ_ZG", "8", nothing, false, none},
        {"FBFXQDGCLKZ_ZG", "7", nothing, false, "0"},
        {"FBFXQDJADJFZ", "9", [](TFBFXRecord& r) { r.EquipmentRate = 3; }, false, none},
        {"FBFXQDJADJFZ", "7", [](TFBFXRecord& r) { r.Rate = -1; }, false, "-1"},
        {"FBFXQDSBFFZ", "8", [](TFBFXRecord& r) { r.EquipmentRate = -2; }, false, "-2"},
        {"FBFXDEBMKZ", "11", nothing, true, ""},
        {"FBFXDEBMKZ", "11", nothing, false, none},
        {"FBFXDEBMKZ", "10", nothing, false, ""},
        {"FBFXDEDWKZ", "11", nothing, true, ""},
        {"FBFXDEDWKZ", "11", nothing, false, none},
        {"FBFXDEMCKZ", "11", nothing, false, ""},
        {"FBFXDEJADJFZ", "10", [](TFBFXRecord& r) { r.Rate = -3; }, false, "-3"},
        {"FBFXDESBFFZ", "11", [](TFBFXRecord& r) { r.EquipmentRate = -1; }, false, "-1"},
        {"FBFXDEXSKZ", "10", nothing, false, "0"},
        {"FBFXDEXSFZ", "10", [](TFBFXRecord& r) { r.Ratio = -0.5; }, false, "-0.5"},
        {"FBFXDEGCLKZ", "10", [](TFBFXRecord& r) { r.Quantity = 1; }, false, none},
        {"FBFXDEGCLKZ", "10", nothing, false, "0"},
        {"FBFXDEGCLFZ", "11", [](TFBFXRecord& r) { r.Quantity = -1; }, false, "-1"},
        {"FBFXDEJASBDJFZ", "10", nothing, false, "0"},
        {"FBFXDEJASBDJFZ", "10", [](TFBFXRecord& r) { r.Rate = 1; }, false, none},
        {"FBFXLXKZ", "12", nothing, false, "12"},
        {"FBFXLXKZ", "", nothing, false, ""},
        {"FBFXLXKZ", "6", nothing, false, none},
    };
    // Each case in the next bill, so that every bill code is seen.
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const auto& [bill, billCode] = kBills[n % 4];
        SCOPED_TRACE(std::string(c.code) + " case " + std::to_string(n));
        Reset();
        tenderSide = c.tender;
        c.fill(Row(db.*bill, c.type));
        Run(c.code);
        if (!c.value) {
            EXPECT_TRUE(results.items.empty());
            continue;
        }
        EXPECT_EQ(results.items.size(), 1u);
        if (results.items.size() != 1u)
            continue; // the other cases still run
        EXPECT_EQ(results.items[0].table, billCode);
        EXPECT_EQ(results.items[0].finding.RowId, 1);
        EXPECT_EQ(results.items[0].finding.Value, *c.value);
        EXPECT_EQ(results.items[0].finding.CalValue, "");
    }
}

TEST_F(Rules, DivisionNamesRepeatAcrossBillsAndCase) {
    Row(db.JZGC, "2", "Ab");
    Row(db.JZGC, "8", "Ab"); // not a division
    Row(db.JDGC, "3", " aB ");
    Row(db.JSGC, "2", "x");
    Row(db.JSGC, "4", "AB");
    Row(db.CSXM, "2", "");
    Row(db.CSXM, "2", "  ");
    Run("FBFXFBMCCF");
    std::vector<std::string> found;
    for (const auto& [table, f] : results.items)
        found.push_back(table + " " + f.TableId + " " + f.Value);
    const std::string first = Uid(*db.JZGC.Items(0));
    EXPECT_EQ(found, (Strings{"JDBF " + first + " aB", "JDBF " + Uid(*db.JDGC.Items(0)) + " aB",
                              "JSBF " + first + " AB", "JSBF " + Uid(*db.JSGC.Items(1)) + " AB",
                              "LSBF " + Uid(*db.CSXM.Items(0)) + " ", "LSBF " + Uid(*db.CSXM.Items(1)) + " "}));
}

TEST_F(Rules, ItemCodesRepeatButBlankOnesAndPaddedLookupsDoNot) {
    for (const char* code : {"A1", " a1", "a1", "", ""})
        Row(db.JZGC, "8").Code.Set(code);
    Row(db.JZGC, "10").Code.Set("A1");
    Run("FBFXQDBMCF");
    EXPECT_EQ(Findings(), (Strings{"JZBF 1 a1 ", "JZBF 3 a1 "}));
}

TEST_F(Rules, UnitPriceControlAllowsACentAboveTheUpperLimitOnly) {
    const std::pair<double, Strings> cases[] = {
        {100.005, {}}, {100.02, {"JZBF 1 100.02 100"}}, {80, {"JZBF 1 80 80"}}, {80.02, {}}, {50, {"JZBF 1 50 80"}}};
    for (const auto& [price, expected] : cases) {
        Reset();
        TFBFXRecord& r = Row(db.JZGC, "9");
        r.Rate = price;
        r.ArchitecturePriceUpper = 100;
        r.ArchitecturePriceLower = 80;
        Run("FBJAFControl");
        EXPECT_EQ(Findings(), expected) << price;
    }
    // Equipment prices are controlled in the electromechanical and metal
    // structure bills only.
    Reset();
    for (const auto& [bill, code] : kBills) {
        TFBFXRecord& r = Row(db.*bill, "8");
        r.EquipmentRate = 200;
        r.EquipmentPriceUpper = 100;
    }
    Run("FBSBFControl");
    EXPECT_EQ(Findings(), (Strings{"JDBF 1 200 100", "JSBF 1 200 100"}));
}

TEST_F(Rules, PriceLimitsAndTheirAllowedShares) {
    struct Case {
        double rate, upper, lower, equipment, equipmentUpper;
        const char* finding; // null: none
    } cases[] = {
        {90, 100, 80, 0, 0, nullptr}, {79, 100, 80, 0, 0, "JZBF 1 79 "}, {500, 0, 0, 0, 0, nullptr},
        {5, 0, 0, 11, 10, "JZBF 1 5 "},
    };
    for (const Case& c : cases) {
        Reset();
        TFBFXRecord& r = Row(db.JZGC, "8");
        r.Rate = c.rate;
        r.ArchitecturePriceUpper = c.upper;
        r.ArchitecturePriceLower = c.lower;
        r.EquipmentRate = c.equipment;
        r.EquipmentPriceUpper = c.equipmentUpper;
        Run("FBFXQDSXX");
        EXPECT_EQ(Findings(), c.finding ? Strings{c.finding} : Strings{}) << c.rate;
    }

    // Shares from the basic information: 10 % up, 5 % down.
    Reset();
    for (const auto& [variable, content] : {std::pair{"jbxx_zb_sf", "0.1"}, std::pair{"JBXX_ZB_XF", "0.05"}}) {
        TJBXXRecord& info = db.JBXX.Items(db.JBXX.Add())->R();
        info.Variable.Set(variable);
        info.Content.Set(content);
    }
    for (double rate : {110.0, 111.0, 95.0, 94.0}) {
        TFBFXRecord& r = Row(db.JZGC, "8");
        r.Rate = rate;
        r.ArchitecturePriceUpper = 100;
    }
    TFBFXRecord& equipment = Row(db.JZGC, "8");
    equipment.EquipmentRate = 12;
    equipment.EquipmentPriceUpper = 10;
    Row(db.JZGC, "9").Rate = 500; // not an item row
    Run("FBFXQDSXX2");
    EXPECT_EQ(Findings(), (Strings{"JZBF 2 111 ", "JZBF 4 94 ", "JZBF 5 12 "}));

    // Without shares the rule does nothing.
    results.items.clear();
    for (int i = 0; i < db.JBXX.Count(); ++i)
        db.JBXX.Items(i)->R().Content.Set("abc");
    Run("FBFXQDSXX2");
    EXPECT_TRUE(results.items.empty());
}

TEST_F(Rules, RecalculationsReportAndWriteBack) {
    struct Case {
        const char* code;
        const char* type;
        std::function<void(TFBFXDataItem&)> fill;
        double TFBFXRecord::*field;
        std::optional<double> calculated; // none: no finding, field unchanged
        const char* finding = "";          // stated and calculated as reported
    };
    const auto parts = [](TFBFXRecord& r) {
        r.Labor = 1, r.MaterialCost = 2, r.MachineCost = 3, r.Other = 1, r.Measures = 1, r.Fees = 1;
        r.Overhead = 1, r.Profit = 1, r.LaborReserve = 1, r.Materialreserve = 1, r.Taxes = 1, r.RatePrivilege = 2;
    };
    const Case cases[] = {
        {"QDJAFHJ", "8", [](TFBFXDataItem& i) { i.R().Quantity = 3, i.R().Rate = 2, i.R().Total = 7; },
         &TFBFXRecord::Total, 6, "JSBF 1 7 6"},
        {"QDJAFHJ", "7", [](TFBFXDataItem& i) { i.R().Quantity = 3, i.R().Rate = 2, i.R().Total = 6.5; },
         &TFBFXRecord::Total, std::nullopt},
        {"QDJAFHJ", "10", [](TFBFXDataItem& i) { i.R().Quantity = 3, i.R().Rate = 2, i.R().Total = 7; },
         &TFBFXRecord::Total, std::nullopt},
        {"QDSBFHJ", "9", [](TFBFXDataItem& i) { i.R().Quantity = 2, i.R().EquipmentRate = 4; },
         &TFBFXRecord::EquipmentTotal, 8, "JSBF 1 0 8"},
        {"DEJAFHJ", "11", [](TFBFXDataItem& i) { i.R().Quantity = 2, i.R().Rate = 3; }, &TFBFXRecord::Total, 6, "JSBF 1 0 6"},
        {"DESBFHJ", "10", [](TFBFXDataItem& i) { i.R().Quantity = 1.5, i.R().EquipmentRate = 2; },
         &TFBFXRecord::EquipmentTotal, 3, "JSBF 1 0 3"},
        {"DEJAF", "10", [&](TFBFXDataItem& i) { parts(i.R()), i.R().Rate = 10; }, &TFBFXRecord::Rate, 12, "JSBF 1 10 12"},
        {"DEJAF", "10", [&](TFBFXDataItem& i) { parts(i.R()); }, &TFBFXRecord::Rate, std::nullopt},
        {"DEJAF", "11", [&](TFBFXDataItem& i) { parts(i.R()), i.R().Rate = 10; }, &TFBFXRecord::Rate, std::nullopt},
        {"DESBF", "10", [&](TFBFXDataItem& i) { parts(i.R()), i.R().EquipmentRate = 5; }, &TFBFXRecord::EquipmentRate, 12, "JSBF 1 5 12"},
        {"DESJ", "10",
         [](TFBFXDataItem& i) { AddFeeLine(i, "利润", "200", 7), AddFeeLine(i, " 税金 ", "200", 9); },
         &TFBFXRecord::Taxes, 18, "JSBF 1 0 18"},
        {"DESJ", "10", [](TFBFXDataItem& i) { i.R().Taxes = 5; }, &TFBFXRecord::Taxes, 0, "JSBF 1 5 0"},
        {"DEDJYH", "11", [](TFBFXDataItem& i) { AddFeeLine(i, "综合单价优惠", "abc", 5), i.R().RatePrivilege = 3; },
         &TFBFXRecord::RatePrivilege, 0, "JSBF 1 3 0"},
        {"DELR", "10", [](TFBFXDataItem& i) { AddFeeLine(i, "利润", "100", 7); }, &TFBFXRecord::Profit, 7, "JSBF 1 0 7"},
        {"DEGLF", "11",
         [](TFBFXDataItem& i) { AddFeeLine(i, "管理费", "50", 10), AddFeeLine(i, "管理费", "1000", 10); },
         &TFBFXRecord::Overhead, 5, "JSBF 1 0 5"},
        {"DECSF", "10", [](TFBFXDataItem& i) { AddFeeLine(i, "措施费", "40", 5); }, &TFBFXRecord::Measures, 2, "JSBF 1 0 2"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(std::string(c.code) + " case " + std::to_string(n));
        Reset();
        Row(db.JSGC, c.type);
        c.fill(*db.JSGC.Items(0));
        const double stated = db.JSGC.Items(0)->R().*c.field;
        Run(c.code);
        if (!c.calculated) {
            EXPECT_TRUE(results.items.empty());
            EXPECT_EQ(db.JSGC.Items(0)->R().*c.field, stated);
            continue;
        }
        EXPECT_EQ(Findings(), Strings{c.finding});
        EXPECT_DOUBLE_EQ(db.JSGC.Items(0)->R().*c.field, *c.calculated);
    }
}

TEST_F(Rules, ItemPriceScalesNormTotalsByUnitFactors) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"100m3", "m3", "1200"}, {"m3", "10m3", "1.2"}, {"0.5m3", "m3", "12"}, {"0t", "m3", "12"}, {" 100m3", "m3", "12"},
    };
    for (const auto& [itemUnit, normUnit, expected] : cases) {
        Reset();
        Row(db.JZGC, "8").Unit.Set(itemUnit);
        TFBFXRecord& norm = Row(db.JZGC, "10");
        norm.Unit.Set(normUnit);
        norm.Total = 12;
        norm.Ratio = 1;
        Run("QDJAF");
        EXPECT_EQ(Findings(), Strings{std::string("JZBF 1 0 ") + expected}) << itemUnit;
        EXPECT_EQ(CheckNumberText(db.JZGC.Items(0)->R().Rate), expected) << itemUnit;
    }
}

TEST_F(Rules, ItemPriceBlocksEndAtTheFirstRowThatIsNoNorm) {
    const std::pair<const char*, std::pair<double TFBFXRecord::*, double TFBFXRecord::*>> rules[] = {
        {"QDJAF", {&TFBFXRecord::Rate, &TFBFXRecord::Total}},
        {"QDSBF", {&TFBFXRecord::EquipmentRate, &TFBFXRecord::EquipmentTotal}},
    };
    for (const auto& [code, fields] : rules) {
        const auto [rate, total] = fields;
        Reset();
        Row(db.JZGC, "8").*rate = 5;  // followed by another item: dropped
        Row(db.JZGC, "8").Unit.Set("m3");
        for (const auto& [type, amount, ratio] : {std::tuple{"10", 12.0, 2.0}, std::tuple{"11", 3.0, 1.0}}) {
            TFBFXRecord& norm = Row(db.JZGC, type);
            norm.*total = amount;
            norm.Ratio = ratio;
        }
        Row(db.JZGC, "2");
        Row(db.JZGC, "8").*rate = 9;  // last row: never closed
        Run(code);
        EXPECT_EQ(Findings(), Strings{"JZBF 2 0 27"}) << code;
        EXPECT_EQ(db.JZGC.Items(1)->R().*rate, 27);
        EXPECT_EQ(db.JZGC.Items(0)->R().*rate, 5);
        EXPECT_EQ(db.JZGC.Items(5)->R().*rate, 9);
    }
}

// Leaf divisions sum their items to the end of the bill; parent divisions sum
// the divisions under them, closed by the next parent or the end of the bill.
TEST_F(Rules, DivisionsSumWhatLiesUnderThem) {
    using Rows = std::vector<std::pair<const char*, double>>;
    const Rows leaf = {{"1", 999}, {"2", 0}, {"3", 0}, {"8", 10}, {"10", 100}, {"9", 5}, {"3", 3}, {"7", 4}};
    const Rows parent = {{"2", 0}, {"3", 10}, {"8", 10}, {"3", 5}, {"8", 5}, {"2", 1}, {"4", 2}, {"8", 2}};
    struct Case {
        const char* code;
        double TFBFXRecord::*total;
        const Rows& rows;
        Strings found;
        std::vector<std::pair<int, double>> totals; // row index, total afterwards
    };
    const Case cases[] = {
        {"FBJAFHJ", &TFBFXRecord::Total, leaf, {"JZBF 3 0 15", "JZBF 7 3 4"}, {{2, 15}, {6, 4}, {1, 0}}},
        {"FBSBFHJ", &TFBFXRecord::EquipmentTotal, leaf, {"JZBF 3 0 15", "JZBF 7 3 4"}, {{2, 15}, {6, 4}, {1, 0}}},
        {"FBFBJAFHJ", &TFBFXRecord::Total, parent, {"JZBF 1 0 15", "JZBF 6 1 2"}, {{0, 15}, {5, 2}}},
        {"FBFBSBFHJ", &TFBFXRecord::EquipmentTotal, parent, {"JZBF 1 0 15", "JZBF 6 1 2"}, {{0, 15}, {5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Reset();
        for (const auto& [type, amount] : c.rows)
            Row(db.JZGC, type).*c.total = amount;
        Run(c.code);
        EXPECT_EQ(Findings(), c.found);
        for (const auto& [row, total] : c.totals)
            EXPECT_EQ(db.JZGC.Items(row)->R().*c.total, total) << row;
    }
}

TEST_F(Rules, FeeRatesFollowTheRateSettingsThatTheWindowAsksFor) {
    TFeeCalRecord& s = db.FLSZ.Items(db.FLSZ.Add())->R();
    s.RateID = 3;
    s.MeasuresUpper = 4;
    s.MeasuresLower = 2;
    s.MeasuresFee = 5; // 管理费
    s.IndirectFee = 2; // 规费
    s.ProfitFee = 7;
    s.TaxesFee = 9;
    Row(db.JZGC, "10", "土方开挖").RateClass = 3;
    for (const auto& [name, rate] : {std::pair{"税金", 10.0}, {"利润", 7.005}, {"管理费", 6.0}, {"规费", 2.0}})
        AddFeeLine(*db.JZGC.Items(0), name, "100", rate);
    Row(db.JZGC, "11", " 措施费 ").RateClass = 99; // no settings: those of the row before hold
    AddFeeLine(*db.JZGC.Items(1), "其他", "100", 5);
    AddFeeLine(*db.JZGC.Items(1), "其他", "100", 3);
    Row(db.JDGC, "10").RateClass = 99; // a new bill starts from 0
    AddFeeLine(*db.JDGC.Items(0), "税金", "100", 1);

    struct Case {
        std::optional<TStubHost> host;
        Strings expected;
    } cases[] = {
        {TStubHost{"广东", "一类", "新建"},
         {"JZBF 1 税金10 9", "JZBF 1 管理费6 5", "JZBF 2 措施费5 4-2", "JDBF 1 税金1 0"}},
        {TStubHost{"", "一类", "新建"}, {"JZBF 1 管理费6 5", "JZBF 2 措施费5 4-2"}},
        {TStubHost{"广东", "", "新建"}, {"JZBF 1 税金10 9", "JDBF 1 税金1 0"}},
        {TStubHost{"广东", "一类", ""}, {"JZBF 1 税金10 9", "JZBF 1 管理费6 5", "JDBF 1 税金1 0"}},
        {std::nullopt, {}},
    };
    for (auto& c : cases) {
        results.items.clear();
        Run("DEQFXYFJC", c.host ? &*c.host : nullptr);
        EXPECT_EQ(Findings(), c.expected) << (c.host ? c.host->GetTaxRegion() + "/" + c.host->GetProjectCategory() : "");
    }
}

TEST_F(Rules, MainMaterialRules) {
    struct Case {
        const char* code;
        double quantity, price, limit;
        std::optional<std::string> value;
    } cases[] = {
        {"RCJZYCLSLFZ", -1, 1, 0, "-1"},    {"RCJZYCLSLFZ", 0, 1, 0, std::nullopt},
        {"RCJZYCLSLKZ", 0, 1, 0, "0"},      {"RCJZYCLSLKZ", 2, 1, 0, std::nullopt},
        {"RCJZYCLDJKZ", 1, 0, 0, "0"},      {"RCJZYCLDJFZ", 1, -2, 0, "-2"},
        {"RCJZYCLDJFZ", 1, 0, 0, std::nullopt}, {"RCJZYCLCLDJXYXJ", 1, 5, 6.5, "5 < 6.5"},
        {"RCJZYCLCLDJXYXJ", 1, 6, 6, std::nullopt}, {"RCJZYCLCLXJFZ", 1, 1, -1, "-1"},
    };
    for (const Case& c : cases) {
        db.ZYCL.Clear();
        for (const auto& [quantity, price, limit] : {std::tuple{1.0, 1.0, 0.0}, std::tuple{c.quantity, c.price, c.limit}}) {
            TRCJUnitRecord& r = db.ZYCL.Items(db.ZYCL.Add())->R(); // the first row has no findings
            r.Quantity = quantity;
            r.Price = price;
            r.LimitedPrice = limit;
        }
        results.items.clear();
        progress.clear();
        Run(c.code);
        EXPECT_EQ(Findings(), c.value ? Strings{"ZYCL 2 " + *c.value + " "} : Strings{}) << c.code;
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(Rules, SummaryTotalsAgainstTheirFirstLevelRows) {
    struct Case {
        const char* code;
        TOOUnitDataList TKVDataBase::*list;
        const char* key;
        const char* table;
    } cases[] = {
        {"GCHZHJ", &TKVDataBase::GCHZ, "YSST_GCHZ_HJ", "GCHZ"},
        {"QTXMHJ", &TKVDataBase::QTXM, "YSST_QTXM_HH", "QTXM"},
        {"LXXMHJ", &TKVDataBase::LXXM, "YSST_LXGZ_HJ", "LXGZ"},
    };
    for (const Case& c : cases) {
        TOOUnitDataList& list = db.*c.list;
        const std::tuple<const char*, int, double> rows[] = {
            {"", 1, 10}, {"", 2, 99}, {"", 1, 5}, {c.key, 1, 20}};
        for (const auto& [key, level, total] : rows) {
            TOOUnitRecord& r = list.Items(list.Add())->R();
            r.Variable.Set(key);
            r.Level = level;
            r.Total = total;
        }
        results.items.clear();
        Run(c.code);
        ASSERT_EQ(Findings(), Strings{std::string(c.table) + " 4 20 15"}) << c.code;
        EXPECT_EQ(results.items[0].finding.TableId, Uid(*list.Items(3)));

        list.Items(3)->R().Total = 15.0000005;
        results.items.clear();
        Run(c.code);
        EXPECT_TRUE(results.items.empty()) << c.code;
    }
}

TEST_F(Rules, TemporaryWorksAtMostATenthOfTheBuildingWorks) {
    const int row = db.GCHZ.Add();
    TDataItem* item = db.GCHZ.Items(row);
    struct Case {
        const char* temporary; // null: variable missing
        const char* building;
        Strings expected;
    } cases[] = {
        {"11", "100", {"GCHZ 1 11 10"}}, {"10", "100", {}}, {nullptr, "100", {}}, {"11", nullptr, {}}, {nullptr, nullptr, {}},
        {"0.07", "0.7", {}}, // 0.1 × 0.7 is a hair below 0.07 in doubles
        {"0.08", "0.7", {"GCHZ 1 0.08 0.07"}},
    };
    for (const Case& c : cases) {
        variables.vars.clear();
        results.items.clear();
        if (c.temporary)
            variables.AddVariable("GCHZ", "GCHZ.LSBFHJ", {}, item, c.temporary);
        if (c.building)
            variables.AddVariable("GCHZ", "GCHZ.JZBFHJ", {}, nullptr, c.building);
        EXPECT_NO_THROW(Run("Expression22"));
        EXPECT_EQ(Findings(), c.expected);
    }
}

TEST_F(Rules, ProjectTotalAgainstTheSubProjects) {
    TJBXXRecord& info = db.JBXX.Items(db.JBXX.Add())->R();
    info.Variable.Set("YSST_GCHZ_HJ");
    info.Content.Set("30");
    std::vector<std::unique_ptr<TSPrjData>> subs;
    for (const auto& [file, totals] : {std::pair{"a.dat", std::vector<double>{10, 99}}, std::pair{"b.dat", std::vector<double>{20}},
                                       std::pair{"c.dat", std::vector<double>{}}}) {
        subs.push_back(std::make_unique<TSPrjData>(dir.path(), static_cast<int>(subs.size()), file, file, "", ""));
        for (double total : totals) { // only the first total row of each counts
            TOOUnitRecord& r = subs.back()->DataBase->GCHZ.Items(subs.back()->DataBase->GCHZ.Add())->R();
            r.Variable.Set("YSST_GCHZ_HJ");
            r.Total = total;
        }
    }
    Run("JBXXTBZZJ"); // no sub-projects given
    EXPECT_TRUE(results.items.empty());

    subProjects = &subs;
    Run("JBXXTBZZJ");
    EXPECT_TRUE(results.items.empty());

    info.Content.Set("30.01"); // a cent off
    Run("JBXXTBZZJ");
    EXPECT_EQ(Findings(), Strings{"JBXX 1 30.01 30"});
}

TEST(SameAmount, AmountsAgreeToTheCent) {
    const std::tuple<double, double, bool> cases[] = {
        {10.1 + 20.2, 30.3, true},
        {30.3, 30.304, true},
        {30.3, 30.306, false},
        {30.3, 30.31, false},
        {-5.5, 5.5, false},
        {EmptyNumberF, 0, true},
        {EmptyNumberF, 0.01, false},
        // Near 10^14 a double holds no cent; a sum is off by a unit in its
        // last place, here 1.5625 cents.
        {4349240690371.37 + 81213266798123.27, 85562507488494.62, true},
        {85562507488494.62, 85562507488495.62, false},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(SameAmount(a, b), same) << CheckNumberText(a) << " " << CheckNumberText(b);
        EXPECT_EQ(SameAmount(b, a), same) << CheckNumberText(b) << " " << CheckNumberText(a);
    }
}

// The summary rules read amounts at the cent, also where an absolute
// millionth fails on large totals.
TEST_F(Rules, SummaryTotalsAgreeToTheCent) {
    struct Case {
        double first, second, stated;
        bool found;
    } cases[] = {
        {9017080715.87, 38817192044.9, 47834272760.77, false},
        {10, 5, 15.001, false},
        {10, 5, 15.01, true},
        {10.1, 20.2, 30.3, false},
    };
    const std::tuple<const char*, TOOUnitDataList TKVDataBase::*, const char*> rules[] = {
        {"GCHZHJ", &TKVDataBase::GCHZ, "YSST_GCHZ_HJ"},
        {"QTXMHJ", &TKVDataBase::QTXM, "YSST_QTXM_HH"},
        {"LXXMHJ", &TKVDataBase::LXXM, "YSST_LXGZ_HJ"},
    };
    for (const auto& [code, member, key] : rules)
        for (const Case& c : cases) {
            TOOUnitDataList& list = db.*member;
            list.Clear();
            for (const auto& [variable, total] : {std::pair{"", c.first}, std::pair{"", c.second}, std::pair{key, c.stated}}) {
                TOOUnitRecord& r = list.Items(list.Add())->R();
                r.Variable.Set(variable);
                r.Level = 1;
                r.Total = total;
            }
            results.items.clear();
            Run(code);
            EXPECT_EQ(results.items.size(), c.found ? 1u : 0u) << code << " " << CheckNumberText(c.stated);
        }
}

// The project total against 1000 random splits of it into 2 to 5
// sub-project totals in cents: agreeing totals give no finding, a total one
// cent off gives one.
TEST_F(Rules, ProjectTotalAgreesWithRandomSplitsToTheCent) {
    TJBXXRecord& info = db.JBXX.Items(db.JBXX.Add())->R();
    info.Variable.Set("YSST_GCHZ_HJ");
    std::vector<std::unique_ptr<TSPrjData>> subs;
    for (int i = 0; i < 5; ++i) {
        subs.push_back(std::make_unique<TSPrjData>(dir.path(), i, std::to_string(i) + ".dat", "sub", "", ""));
        subs.back()->DataBase->GCHZ.Add();
        subs.back()->DataBase->GCHZ.Items(0)->R().Variable.Set("YSST_GCHZ_HJ");
    }
    subProjects = &subs;
    const auto text = [](std::int64_t cents) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(cents / 100),
                      static_cast<long long>(cents % 100));
        return std::string(buffer);
    };
    std::mt19937_64 random(20240611);
    int agreeing = 0, offByACent = 0;
    for (int n = 0; n < 1000; ++n) {
        const std::int64_t total = std::uniform_int_distribution<std::int64_t>(2, 100'000'000'000)(random);
        const int parts = std::uniform_int_distribution<int>(2, 5)(random);
        std::vector<std::int64_t> cuts{0, total};
        for (int k = 1; k < parts; ++k)
            cuts.push_back(std::uniform_int_distribution<std::int64_t>(0, total)(random));
        std::sort(cuts.begin(), cuts.end());
        for (int k = 0; k < 5; ++k)
            subs[static_cast<std::size_t>(k)]->DataBase->GCHZ.Items(0)->R().Total =
                k < parts ? static_cast<double>(cuts[static_cast<std::size_t>(k) + 1] - cuts[static_cast<std::size_t>(k)]) / 100 : 0;
        for (const std::int64_t stated : {total, total + 1}) {
            info.Content.Set(text(stated));
            results.items.clear();
            Run("JBXXTBZZJ");
            if (stated == total)
                agreeing += results.items.empty();
            else
                offByACent += results.items.size() == 1;
        }
    }
    EXPECT_EQ(agreeing, 1000);
    EXPECT_EQ(offByACent, 1000);
}

// A blank number field (the empty marker of new rows) counts as 0 and shows
// as an empty value; it is never a number near -2.1e9.
TEST_F(Rules, BlankNumbersAreBlanks) {
    constexpr double blank = EmptyNumberF;
    struct Case {
        const char* code;
        std::function<void(TKVDataBase&)> fill;
        Strings expected;
    } cases[] = {
        {"FBFXQDGCLFZ", [](TKVDataBase& d) { Row(d.JZGC, "8").Quantity = blank; }, {}},
        {"FBFXQDGCLKZ", [](TKVDataBase& d) { Row(d.JZGC, "8").Quantity = blank; }, {"JZBF 1  "}},
        {"FBFXDEJADJFZ", [](TKVDataBase& d) { Row(d.JZGC, "10").Rate = blank; }, {}},
        {"FBFXQDSXX",
         [](TKVDataBase& d) {
             TFBFXRecord& r = Row(d.JZGC, "8");
             r.Rate = 50, r.ArchitecturePriceUpper = blank, r.ArchitecturePriceLower = blank;
         },
         {}},
        {"QDJAFHJ",
         [](TKVDataBase& d) {
             TFBFXRecord& r = Row(d.JZGC, "8");
             r.Quantity = 3, r.Rate = 2, r.Total = blank;
         },
         {"JZBF 1  6"}},
        {"FBJAFHJ",
         [](TKVDataBase& d) {
             Row(d.JZGC, "2").Total = 5;
             Row(d.JZGC, "8").Total = blank;
             Row(d.JZGC, "8").Total = 5;
         },
         {}},
        {"RCJZYCLSLFZ", [](TKVDataBase& d) { d.ZYCL.Items(d.ZYCL.Add())->R().Quantity = blank; }, {}},
        {"GCHZHJ",
         [](TKVDataBase& d) {
             for (const auto& [key, total] : {std::pair{"", 10.0}, std::pair{"", EmptyNumberF}, std::pair{"YSST_GCHZ_HJ", 10.0}}) {
                 TOOUnitRecord& r = d.GCHZ.Items(d.GCHZ.Add())->R();
                 r.Variable.Set(key);
                 r.Level = 1;
                 r.Total = total;
             }
         },
         {}},
        // A blank rate class matches no blank rate-settings row (so the
        // rates of the bill's start, 0, hold), and a blank rate is no setting.
        {"DEQFXYFJC",
         [](TKVDataBase& d) {
             TFeeCalRecord& s = d.FLSZ.Items(d.FLSZ.Add())->R();
             s.RateID = EmptyNumber;
             s.TaxesFee = 9;
             Row(d.JZGC, "10").RateClass = EmptyNumber;
             AddFeeLine(*d.JZGC.Items(0), "税金", "100", 10);
         },
         {"JZBF 1 税金10 0"}},
        {"DEQFXYFJC",
         [](TKVDataBase& d) {
             TFeeCalRecord& s = d.FLSZ.Items(d.FLSZ.Add())->R();
             s.RateID = 3;
             s.TaxesFee = blank;
             Row(d.JZGC, "10").RateClass = 3;
             AddFeeLine(*d.JZGC.Items(0), "税金", "100", 10);
         },
         {}},
    };
    TStubHost host{"广东", "一类", "新建"};
    for (const Case& c : cases) {
        Reset();
        db.ZYCL.Clear();
        db.GCHZ.Clear();
        db.FLSZ.Clear();
        c.fill(db);
        Run(c.code, &host);
        EXPECT_EQ(Findings(), c.expected) << c.code;
    }
}

} // namespace
} // namespace kv
