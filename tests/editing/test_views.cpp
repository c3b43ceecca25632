// Views between tables and grids, on real tables and grids.

#include "editing/uKVDataControl.h"
#include "editing/uKVGridColumns.h"
#include "core/u_IniFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LockRules, EditAndDeleteBySide) {
    struct Case {
        std::optional<int> lock;
        bool editTender, editBid, deleteTender, deleteBid;
    } cases[] = {
        {0, false, false, false, false},   {1, true, false, false, false},  {2, false, true, false, false},
        {4, true, true, false, false},     {6, true, false, true, false},   {7, true, true, true, false},
        {9, false, false, true, false},    {11, true, true, false, true},   {20, true, true, false, true},
        {21, true, true, true, true},      {-1, true, true, true, true},    {std::nullopt, false, false, true, true},
    };
    for (const auto& c : cases) {
        const std::string label = c.lock ? std::to_string(*c.lock) : "empty";
        EXPECT_EQ(LockAllowsEdit(c.lock, true), c.editTender) << label;
        EXPECT_EQ(LockAllowsEdit(c.lock, false), c.editBid) << label;
        EXPECT_EQ(LockAllowsDelete(c.lock, true), c.deleteTender) << label;
        EXPECT_EQ(LockAllowsDelete(c.lock, false), c.deleteBid) << label;
    }
    MaintenanceMode() = true;
    EXPECT_TRUE(LockAllowsDelete(0, false));
    MaintenanceMode() = false;
}

// The shipped column settings, bound the way the project window binds them.
const TIniFile& Shipped() {
    static const TIniFile ini = TIniFile::Load(std::filesystem::path(KVBD_TEST_RESOURCES_DIR) / "program/GridColumns.ini");
    return ini;
}

struct TBound {
    std::unique_ptr<TGridModel> grid;
    void Bind(TDataControl& view, const char* name, bool tender, bool allVisible = false) {
        grid = std::make_unique<TGridModel>(QString::fromUtf8(name), GridDesign(QString::fromUtf8(name)));
        view.BindTreeList(grid.get(), Shipped());
        ApplyColumnSettings(*grid, Shipped(), allVisible, tender, {&view});
    }
};

int Col(const TDataControl& v, const char* field) {
    return v.FieldPosition(field);
}

TEST(Views, ShippedSettingsAreWhatTheGeneratorWrites) {
    TIniFile generated;
    WriteDefaultGridColumns(generated);
    EXPECT_TRUE(generated.ToText() == Shipped().ToText())
        << "regenerate with build/tools/kv_write_gridcolumns resources/program/GridColumns.ini";
    // Every grid of every view has its section.
    for (const auto& view : ViewDefs())
        for (const char* g : view.grids)
            EXPECT_TRUE(Shipped().SectionExists(g)) << g;
}

TEST(Views, BillCellConventionsRoundTrip) {
    TFBFXDataList bills;
    auto* row = bills.Items(bills.Add());
    auto& r = row->R();
    r.FlagLock = 6;
    r.Quantity = 0;
    r.Rate = 12.5;
    r.DEID = 0;
    r.RateClass = 3;
    r.Mainflag = 1;
    r.OrdCode.Set("一二三四五六七八九十一二三四五"); // 30 bytes
    r.Materialreserve = EmptyNumberF;
    TDEQFDataControl fees(false);
    TDEHLDataControl contents(false);
    TFBFXDataControl view(&bills, false, &fees, &contents);
    TBound b;
    b.Bind(view, "DataViewJZGC", false);
    view.LoadData();
    TGridModel& g = *b.grid;
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_FALSE(g.Cell(0, Col(view, "数量")).isValid());     // 0 shows empty
    EXPECT_EQ(g.Cell(0, Col(view, "建安单价")).toDouble(), 12.5);
    EXPECT_FALSE(g.Cell(0, Col(view, "定额ID")).isValid());
    EXPECT_EQ(g.Cell(0, Col(view, "取费类别")).toInt(), 3);
    EXPECT_FALSE(g.Cell(0, Col(view, "材料补差")).isValid()); // the empty marker shows empty
    EXPECT_EQ(g.Cell(0, view.LockPosition()).toInt(), 6);
    EXPECT_EQ(g.Cell(0, view.IdentityPosition()).toString().size(), 38);
    EXPECT_TRUE(g.Cell(0, Col(view, "主要清单")).toBool());

    const std::array<std::uint8_t, 16> uid = r.UID;
    g.SetCell(0, Col(view, "序号"), QStringLiteral("一二三四五六七八九十一二三四五六")); // 32 bytes
    g.SetCell(0, Col(view, "建安单价"), QStringLiteral("abc"));
    view.SaveData();
    ASSERT_EQ(bills.Count(), 1);
    const auto& s = bills.Items(0)->R();
    EXPECT_EQ(s.OrdCode.Get(), "一二三四五六七八九十一二三四五"); // cut to 30 bytes
    EXPECT_EQ(s.Rate, 0.0);                                     // not a number: the blank value
    EXPECT_EQ(s.Quantity, 0.0);
    EXPECT_EQ(s.Materialreserve, 0.0);
    EXPECT_EQ(s.RateClass, 3);
    EXPECT_EQ(s.Mainflag, 1);
    EXPECT_EQ(s.UID, uid);
}

TEST(Grid, NumberCellsShowAndReadTheStoredValueInFull) {
    struct Shown {
        QVariant cell;
        const char* text;
    } shown[] = {
        {1234567.89, "1234567.89"}, {0.000125, "0.000125"}, {1234.567, "1234.567"}, {-0.5, "-0.5"},
        {1e15, "1000000000000000"}, {0.1 + 0.2, "0.30000000000000004"}, {11, "11"}, {QVariant(), ""},
    };
    for (const auto& c : shown)
        EXPECT_EQ(TGridModel::NumberCellText(c.cell).toStdString(), c.text) << c.text;

    struct Typed {
        const char* text;
        TNumberKind kind;
        std::optional<QVariant> cell;
    } typed[] = {
        {" 12.5 ", TNumberKind::Real, QVariant(12.5)}, {"", TNumberKind::Real, QVariant()},
        {"0.30000000000000004", TNumberKind::Real, QVariant(0.1 + 0.2)}, {"abc", TNumberKind::Real, std::nullopt},
        {"12,5", TNumberKind::Real, std::nullopt},   {"inf", TNumberKind::Real, std::nullopt},
        {"3", TNumberKind::Integer, QVariant(3)},     {"1.5", TNumberKind::Integer, std::nullopt},
    };
    for (const auto& c : typed) {
        const auto cell = TGridModel::ParseNumberCell(QString::fromUtf8(c.text), c.kind);
        ASSERT_EQ(cell.has_value(), c.cell.has_value()) << c.text;
        if (cell)
            EXPECT_TRUE(*cell == *c.cell && cell->typeId() == c.cell->typeId()) << c.text;
    }
}

TEST(Views, EditingANumberCellKeepsWhatTheUserDidNotChange) {
    TFBFXDataList bills;
    auto& r = bills.Items(bills.Add())->R();
    r.FlagLock = 11;
    r.Rate = 1234.567;
    r.Quantity = 1234567.89;
    TDEQFDataControl fees(false);
    TDEHLDataControl contents(false);
    TFBFXDataControl view(&bills, false, &fees, &contents);
    TBound b;
    b.Bind(view, "DataViewJZGC", false);
    view.LoadData();
    TGridModel& g = *b.grid;
    const QModelIndex price = g.index(0, Col(view, "建安单价"));
    const QModelIndex quantity = g.index(0, Col(view, "数量"));
    EXPECT_EQ(g.data(price, Qt::DisplayRole).toString(), QStringLiteral("1234.567"));
    EXPECT_EQ(g.data(quantity, Qt::DisplayRole).toString(), QStringLiteral("1234567.89"));
    EXPECT_EQ(g.Column(Col(view, "定额ID")).number, TNumberKind::Integer);
    EXPECT_EQ(g.Column(Col(view, "项目名称")).number, TNumberKind::None);

    int changes = 0;
    QObject::connect(&g, &TGridModel::GridDataChanged, [&] { ++changes; });
    // An editor opened and left as it was writes back its own text.
    EXPECT_TRUE(g.setData(price, g.data(price, Qt::EditRole), Qt::EditRole));
    EXPECT_EQ(changes, 0);
    // Text that is no number is refused and the cell keeps its value.
    EXPECT_FALSE(g.setData(price, QStringLiteral("12元"), Qt::EditRole));
    EXPECT_EQ(g.Cell(0, price.column()).toDouble(), 1234.567);
    EXPECT_FALSE(g.setData(g.index(0, Col(view, "定额ID")), QStringLiteral("2.5"), Qt::EditRole));
    // An emptied cell is the column's blank.
    EXPECT_TRUE(g.setData(price, QString(), Qt::EditRole));
    EXPECT_EQ(changes, 1);
    view.SaveData();
    EXPECT_EQ(bills.Items(0)->R().Rate, 0.0);
    EXPECT_EQ(bills.Items(0)->R().Quantity, 1234567.89);
}

TEST(Views, RateViewBlankIsMinusOne) {
    TFeeCalDataList rates;
    auto& r = rates.Items(rates.Add())->R();
    r.MeasuresFee = -1;
    r.IndirectFee = 2.5;
    TFeeDataControl view(&rates, true);
    TBound b;
    b.Bind(view, "DataViewflsz", true);
    view.LoadData();
    EXPECT_FALSE(b.grid->Cell(0, Col(view, "管理费")).isValid());
    EXPECT_EQ(b.grid->Cell(0, Col(view, "规费")).toDouble(), 2.5);
    b.grid->SetCell(0, Col(view, "规费"), QStringLiteral("x"));
    view.SaveData();
    EXPECT_EQ(rates.Items(0)->R().IndirectFee, -1.0);
    EXPECT_EQ(rates.Items(0)->R().MeasuresFee, -1.0);
}

TEST(Views, EmptyTableEmptyGrid) {
    TOOUnitDataList table;
    TGCHZDataControl view(&table, true);
    TBound b;
    b.Bind(view, "DataViewgchz", true);
    view.LoadData();
    EXPECT_EQ(b.grid->RowCount(), 0);
    view.SaveData();
    EXPECT_EQ(table.Count(), 0);
}

TEST(Views, RowCommandsFollowTheLocks) {
    TFBFXDataList bills;
    for (int lock : {6, 9, 11, 7}) {
        auto& r = bills.Items(bills.Add())->R();
        r.FlagLock = lock;
        r.Quantity = 5;
        r.Name.Set("土方开挖");
    }
    TDEQFDataControl fees(false);
    TDEHLDataControl contents(false);
    TFBFXDataControl view(&bills, false, &fees, &contents);
    TBound b;
    b.Bind(view, "DataViewJZGC", false);
    view.LoadData();
    TGridModel& g = *b.grid;
    TScriptedPrompt yes({TPromptButton::Yes, TPromptButton::Yes, TPromptButton::Yes, TPromptButton::No,
                         TPromptButton::Yes});

    // A bid-side row: lock 11 and a fresh identity; the bid side may delete it.
    view.AddRow();
    EXPECT_EQ(g.FocusedRow(), 4);
    EXPECT_EQ(g.Cell(4, view.LockPosition()).toInt(), 11);
    EXPECT_NE(g.Cell(4, view.IdentityPosition()), g.Cell(3, view.IdentityPosition()));
    view.DeleteRow(yes);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(yes.Shown().back().text, "确定删除选择行吗？");
    EXPECT_EQ(yes.Shown().back().caption, "确认删除");

    // A tender's row the bidder prices (lock 7) stays and loses the prices
    // the bidder typed, but not the tender's quantity, which the bid side
    // cannot type back; its text stays.
    const int price = Col(view, "建安单价");
    g.SetCell(3, price, 12.5);
    g.SetFocusedRow(3);
    view.DeleteRow(yes);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_FALSE(g.Cell(3, price).isValid());
    EXPECT_EQ(g.Cell(3, Col(view, "数量")).toDouble(), 5.0);
    EXPECT_EQ(g.Cell(3, Col(view, "项目名称")).toString(), QStringLiteral("土方开挖"));
    // A row the bid side may not edit at all (lock 6) keeps every value.
    g.SetCell(0, price, 7.0);
    g.SetFocusedRow(0);
    view.DeleteRow(yes);
    EXPECT_EQ(g.Cell(0, price).toDouble(), 7.0);
    EXPECT_EQ(g.Cell(0, Col(view, "数量")).toDouble(), 5.0);

    // Answering No changes nothing; Yes to all leaves the protected rows.
    view.DeleteAllRows(yes);
    EXPECT_EQ(g.RowCount(), 4);
    view.DeleteAllRows(yes);
    EXPECT_EQ(g.RowCount(), 3); // lock 11 went; 6, 9 and 7 stay
    EXPECT_EQ(yes.Shown().back().text, "确定删除全部数据吗？");
}

TEST(Views, ShippedGridEnforcesWhoEditsWhat) {
    TFBFXDataList bills;
    for (int lock : {6, 7, 8, 9, 10, 11, 15, 20})
        bills.Items(bills.Add())->R().FlagLock = lock;
    for (bool tender : {true, false}) {
        TDEQFDataControl fees(tender);
        TDEHLDataControl contents(tender);
        TFBFXDataControl view(&bills, tender, &fees, &contents);
        TBound b;
        b.Bind(view, "DataViewJZGC", tender);
        view.LoadData();
        TGridModel& g = *b.grid;
        // The column each side works on: limits on the tender side, prices on the bid side.
        const int col = Col(view, tender ? "建安单价上限" : "建安单价");
        ASSERT_TRUE(g.Column(col).visible);
        for (int row = 0; row < g.RowCount(); ++row) {
            const int lock = g.Cell(row, view.LockPosition()).toInt();
            const bool expected = tender ? (lock == 6 || lock == 7 || lock == 8 || lock == 10 || lock >= 11)
                                         : (lock == 7 || lock == 8 || lock == 10 || lock >= 11);
            const bool edited = g.setData(g.index(row, col), 42.0, Qt::EditRole);
            EXPECT_EQ(edited, expected) << (tender ? "tender " : "bid ") << lock;
        }
        if (!tender) {
            // The bid side never changes the tender's description of the work.
            const int name = Col(view, "项目名称");
            EXPECT_FALSE(g.setData(g.index(5, name), QStringLiteral("x"), Qt::EditRole)); // lock 11 row
            MaintenanceMode() = true;
            EXPECT_TRUE(g.CanEdit(3, col)); // lock 9, maintenance lifts it
            MaintenanceMode() = false;
        }
    }
}

TEST(Views, EmptyLockCellDeletesButDoesNotEdit) {
    TJBXXDataList table;
    table.Add();
    TJBXXDataControl view(&table, true);
    TBound b;
    b.Bind(view, "DataViewjbxx", true);
    view.LoadData();
    b.grid->SetCell(0, view.LockPosition(), QVariant());
    EXPECT_FALSE(b.grid->CanEdit(0, Col(view, "内容")));
    TScriptedPrompt yes({TPromptButton::Yes});
    b.grid->SetFocusedRow(0);
    view.DeleteRow(yes);
    EXPECT_EQ(b.grid->RowCount(), 0);
}

TEST(Views, NormSubGridsFollowTheFocusedBillRow) {
    TFBFXDataList bills;
    for (int i = 0; i < 2; ++i) {
        auto* item = bills.Items(bills.Add());
        item->R().FlagLock = 11;
        item->NormContents.Items(item->NormContents.Add())->R().Name.Set(i == 0 ? "柴油" : "水泥");
        item->NormContents.Items(0)->R().FlagLock = 11;
    }
    TDEQFDataControl fees(false);
    TDEHLDataControl contents(false);
    TFBFXDataControl view(&bills, false, &fees, &contents);
    TBound bill, fee, content;
    fee.Bind(fees, "DataViewJZ_DEQF", false);
    content.Bind(contents, "DataViewJZ_DEHL", false);
    bill.Bind(view, "DataViewJZGC", false);
    view.LoadData();
    const int name = Col(contents, "材料名称");
    bill.grid->SetFocusedRow(1);
    ASSERT_EQ(content.grid->RowCount(), 1);
    EXPECT_EQ(content.grid->Cell(0, name).toString(), QStringLiteral("水泥"));
    // An edit in the sub-grid survives moving between rows and reaches the bill.
    content.grid->SetCell(0, name, QStringLiteral("水泥 P.O42.5"));
    contents.AddRow();
    bill.grid->SetFocusedRow(0);
    EXPECT_EQ(content.grid->Cell(0, name).toString(), QStringLiteral("柴油"));
    bill.grid->SetFocusedRow(1);
    EXPECT_EQ(content.grid->RowCount(), 2);
    view.SaveData();
    ASSERT_EQ(bills.Items(1)->NormContents.Count(), 2);
    EXPECT_EQ(bills.Items(1)->NormContents.Items(0)->R().Name.Get(), "水泥 P.O42.5");
    EXPECT_EQ(bills.Items(0)->NormContents.Items(0)->R().Name.Get(), "柴油");
}

TEST(Grid, RemovingARowAboveKeepsTheFocusedRow) {
    TGridModel grid(QStringLiteral("DataViewJZGC"), GridDesign(QStringLiteral("DataViewJZGC")));
    for (int r = 0; r < 3; ++r)
        grid.SetCell(grid.AppendRow(), 0, r);
    grid.SetFocusedRow(1);
    grid.RemoveRow(0);
    EXPECT_EQ(grid.FocusedRow(), 0);
    EXPECT_EQ(grid.Cell(grid.FocusedRow(), 0).toInt(), 1);
}

TEST(Views, ColumnSettingsOrderBindAndHide) {
    TIniFile ini = TIniFile::Parse("[DataViewgchz]\n"
                                   "DataViewgchz_03_Order=0\nDataViewgchz_03_Caption=金额\nDataViewgchz_03_FlagSave=合计\n"
                                   "DataViewgchz_03_Type=2\nDataViewgchz_03_ZBVisibled=1\nDataViewgchz_03_Alignment=1\n"
                                   "DataViewgchz_00_Order=1\nDataViewgchz_00_FlagSave=不存在\nDataViewgchz_00_ZBVisibled=1\n");
    TOOUnitDataList table;
    table.Items(table.Add())->R().Total = 9.5;
    TGCHZDataControl view(&table, true);
    TGridModel grid(QStringLiteral("DataViewgchz"), GridDesign(QStringLiteral("DataViewgchz")));
    view.BindTreeList(&grid, ini);
    ApplyColumnSettings(grid, ini, false, true, {&view});
    EXPECT_EQ(grid.Column(0).caption, QStringLiteral("金额"));
    EXPECT_TRUE(grid.Column(0).visible);
    EXPECT_EQ(grid.Column(0).typeTag, 2);
    EXPECT_EQ(view.FieldPosition("合计"), 0);
    EXPECT_EQ(view.FieldPosition("序号"), 100); // bound to nothing
    EXPECT_FALSE(grid.Column(2).visible);       // not in the file: hidden on the tender side
    view.LoadData();
    EXPECT_EQ(grid.Cell(0, 0).toDouble(), 9.5);
    ApplyColumnSettings(grid, ini, true, true, {&view}); // maintenance shows everything
    EXPECT_TRUE(grid.Column(2).visible);
}

} // namespace
} // namespace kv
