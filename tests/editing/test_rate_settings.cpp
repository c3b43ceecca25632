// The rate page's choices and the rates they fill in.

#include "editing/uKVDataControl.h"
#include "editing/u_RateSettings.h"
#include "core/u_IniFile.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Items = std::vector<std::string>;

TEST(RateItems, EveryItemEndsWithAComma) {
    const struct {
        const char* list;
        Items items;
    } cases[] = {
        {"枢纽工程,引水工程,河道工程,", {"枢纽工程", "引水工程", "河道工程"}},
        {"枢纽工程,引水工程,河道工程", {"枢纽工程", "引水工程"}}, // no trailing comma: the last is lost
        {"市区", {}},
        {"", {}},
        {" 市区 ,,县城, ", {"市区", "县城"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateItems(c.list), c.items) << c.list;
}

// A rate grid bound as the project window binds it, with rows of the given 费率IDs.
struct TRateGrid {
    TFeeCalDataList table;
    TFeeDataControl view{&table, true};
    std::unique_ptr<TGridModel> grid;

    explicit TRateGrid(std::initializer_list<int> ids) {
        for (int id : ids) {
            auto& r = table.Items(table.Add())->R();
            r.RateID = id;
            r.MeasuresUpper = r.MeasuresLower = r.MeasuresFee = r.IndirectFee = r.ProfitFee = r.TaxesFee = 99;
        }
        grid = std::make_unique<TGridModel>(QStringLiteral("DataViewflsz"), GridDesign(QStringLiteral("DataViewflsz")));
        const TIniFile columns =
            TIniFile::Load(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program/GridColumns.ini");
        view.BindTreeList(grid.get(), columns);
        ApplyColumnSettings(*grid, columns, false, true, {&view});
        view.LoadData();
    }
    QVariant Cell(int row, const char* field) const { return grid->Cell(row, view.FieldPosition(field)); }
};

const TIniFile kRates = TIniFile::Parse("[管理费]\n3=6.5\n[规费]\n3=2.5\n7=3\n[利润]\n3=7\n"
                                        "[枢纽工程(上)]\n3=10.5\n[枢纽工程(下)]\n3=7\n7=4.6\n"
                                        "[市区]\n3=9\n7=abc\n");

TEST(RateFill, ValuesByRateIdAndMissingKeysEmptyTheCell) {
    TRateGrid g{3, 7, -1};
    FillBaseRates(g.view, kRates);
    FillMeasureLimits(g.view, kRates, "枢纽工程");
    FillTaxRate(g.view, kRates, "市区");
    const struct {
        const char* field;
        QVariant id3, id7;
    } cases[] = {
        {"管理费", 6.5, {}},   {"规费", 2.5, 3.0}, {"利润", 7.0, {}},
        {"措施费上限", 10.5, {}}, // key 3 of 枢纽工程(上)
        {"措施费下限", 7.0, 4.6},
        {"税金", 9.0, {}}, // a value that is no number empties the cell too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.Cell(0, c.field), c.id3) << c.field;
        EXPECT_EQ(g.Cell(1, c.field), c.id7) << c.field;
        EXPECT_FALSE(g.Cell(2, c.field).isValid()) << c.field << ": a row without 费率ID";
    }
}

TEST(RateFill, AnEmptyChoiceChangesNoCell) {
    TRateGrid g{3};
    FillMeasureLimits(g.view, kRates, "");
    FillTaxRate(g.view, kRates, "");
    for (const char* field : {"措施费上限", "措施费下限", "税金"})
        EXPECT_EQ(g.Cell(0, field), QVariant(99.0)) << field;
}

// The shipped file: every choice has its sections and every rate is a
// number; lower limits do not exceed upper ones.
TEST(RateFill, ShippedSettingsAreComplete) {
    const TIniFile ini = TIniFile::Load(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program/费率设置.ini");
    const TRateItems items = ReadRateItems(ini);
    ASSERT_FALSE(items.natures.empty());
    ASSERT_FALSE(items.classes.empty());
    ASSERT_FALSE(items.areas.empty());
    const std::vector<std::string> ids = ini.Keys("管理费");
    ASSERT_FALSE(ids.empty());
    TRateGrid g{};
    for (const std::string& id : ids) {
        auto& r = g.table.Items(g.table.Add())->R();
        r.RateID = std::stoi(id);
    }
    g.view.LoadData();
    FillBaseRates(g.view, ini);
    for (const std::string& nature : items.natures)
        for (const std::string& area : items.areas) {
            FillMeasureLimits(g.view, ini, nature);
            FillTaxRate(g.view, ini, area);
            for (int r = 0; r < g.grid->RowCount(); ++r) {
                for (const char* field : {"管理费", "规费", "利润", "措施费上限", "措施费下限", "税金"})
                    EXPECT_EQ(g.Cell(r, field).typeId(), QMetaType::Double) << nature << area << " " << ids[r] << field;
                EXPECT_LE(g.Cell(r, "措施费下限").toDouble(), g.Cell(r, "措施费上限").toDouble()) << nature << ids[r];
            }
        }
}

} // namespace
} // namespace kv
