// The import of the intermediate tables into a sub-project, run over a real
// intermediate database: which FlagLocks the import may overwrite, the
// tender side building its bill from the file under the price switches, the
// bid side updating found bill items and placing new rows after their
// anchor, basic information and project attributes, and which tables each
// side fills.

#include "exchange/u_Import.h"
#include "library/u_XMLExterior.h"
#include "core/u_PublicFun.h"
#include "store/uKVStream.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

using library::TDbValue;
using TCells = std::vector<std::pair<std::string, TDbValue>>;
using TFields = std::initializer_list<std::pair<const char*, TFieldValue>>;

std::string Uid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012X}", static_cast<unsigned>(n));
    return text;
}

// The import object of the library with one read failing, as a read of a
// damaged intermediate database fails.
class TFailingExterior final : public exchange::TInterfaced<exchange::I_Exterior> {
public:
    TFailingExterior(exchange::TIntf<exchange::I_Exterior> inner, TExteriorGetter failAt)
        : inner_(std::move(inner)), failAt_(failAt) {}
    std::int32_t GetProject(exchange::TDataSet& ds) override { return inner_->GetProject(ds); }
#define KV_READ(Name)                                                                             \
    std::int32_t Name(std::int32_t parent, exchange::TDataSet& ds) override {                     \
        return failAt_ == &I_Exterior::Name ? 1 : inner_->Name(parent, ds);                       \
    }
    KV_READ(GetJBXX) KV_READ(GetJZBF) KV_READ(GetJZBF_DEHL) KV_READ(GetJZBF_DEQF) KV_READ(GetJDBF)
    KV_READ(GetJDBF_DEHL) KV_READ(GetJDBF_DEQF) KV_READ(GetJSBF) KV_READ(GetJSBF_DEHL) KV_READ(GetJSBF_DEQF)
    KV_READ(GetCSXM) KV_READ(GetCSXM_DEHL) KV_READ(GetCSXM_DEQF) KV_READ(GetQTXM) KV_READ(GetLXXM)
    KV_READ(GetGCHZ) KV_READ(GetZYCL) KV_READ(GetCJHZ) KV_READ(GetJGCL) KV_READ(GetJGJX) KV_READ(GetPHB)
    KV_READ(GetPHB_CL) KV_READ(GetJXTB) KV_READ(GetJXTB_CL) KV_READ(GetFDJ) KV_READ(GetSDJ) KV_READ(GetDDJ)
    KV_READ(GetSSL) KV_READ(GetSSLGX) KV_READ(GetFLSZ)
#undef KV_READ
    const char* LastError() const override { return "中间库读取失败"; }

private:
    exchange::TIntf<exchange::I_Exterior> inner_;
    TExteriorGetter failAt_;
};

// A sub-project and the intermediate database of one import.
class TImportCase {
public:
    // A row of an intermediate table under `parent`.
    void File(const std::string& table, std::int64_t handle, const TCells& cells, std::int64_t parent = 0) {
        TRow row{table, {"Handle", "PHandle"}, {handle, parent}};
        for (const auto& [column, value] : cells) {
            row.columns.push_back(column);
            row.values.push_back(value);
        }
        rows_.push_back(std::move(row));
    }

    // A project record with UID `uid`.
    TDataItem& Put(TDataList& list, int uid, TFields fields) {
        TDataItem& item = *list.Item(list.Add());
        item.Set("UID", Uid(uid));
        for (const auto& [name, value] : fields)
            item.Set(name, value);
        return item;
    }

    // `failAt`: a read of the import object that fails (none when null).
    void Run(bool tenderSide, TSetSettings set = {}, bool lockHang = false, TExteriorGetter failAt = nullptr) {
        const std::filesystem::path path = dir / library::kIntermediateFileName;
        {
            std::string log;
            library::TDataBaseFile file(path);
            file.Log = [&](std::string_view message) { log += message; };
            file.CreateSchema();
            for (const auto& r : rows_)
                ASSERT_TRUE(file.InsertRecord(r.table, r.columns, r.values)) << r.table << ": " << log;
        }
        exchange::TIntf<exchange::I_Exterior> exterior(new library::TXMLExterior(path));
        if (failAt)
            exterior = exchange::TIntf<exchange::I_Exterior>(new TFailingExterior(exterior, failAt));
        TImport(db, *exterior.get(), attributes, TImportSettings{tenderSide, set, lockHang}).Run();
    }

    test::TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
    TPrjAttri attributes;

private:
    struct TRow {
        std::string table;
        std::vector<std::string> columns;
        std::vector<TDbValue> values;
    };
    std::vector<TRow> rows_;
};

double Num(const TDataItem& item, const char* field) { return std::get<double>(item.Get(field)); }
std::string Text(const TDataItem& item, const char* field) { return std::get<std::string>(item.Get(field)); }
std::int32_t Lock(const TDataItem& item) { return std::get<std::int32_t>(item.Get("FlagLock")); }

std::vector<std::string> Uids(const TDataList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(GuidToString(std::get<TGuidBytes>(list.Item(i)->Get("UID"))));
    return out;
}

// Every table of a database as its container would hold it.
std::string Image(TKVDataBase& db) {
    TMemoryWriter out;
    for (int i = 0; i < kTableCount; ++i) {
        TBlockEntry entry;
        db.List(static_cast<TTableId>(i)).SaveToStream(entry, out);
    }
    return out.Data();
}

// A read that fails after preparation has cleared tables and others were
// imported leaves every table (bill items with their norms, fee lines and
// norm contents) and the project attributes as they were, and says why.
TEST(Import, AnImportFailingPartwayLeavesTheSubProjectAsItWas) {
    struct TCase {
        const char* what;
        bool tender;
        TExteriorGetter failAt;
    };
    const TCase cases[] = {
        {"bid, in the norm contents of the second bill", false, &exchange::I_Exterior::GetJDBF_DEHL},
        {"bid, at the resource summary", false, &exchange::I_Exterior::GetCJHZ},
        {"tender, at the client-supplied materials", true, &exchange::I_Exterior::GetJGCL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TImportCase t;
        t.attributes.basis = "旧依据";
        t.attributes.guid = "{11111111-2222-3333-4444-555555555555}";
        t.Put(t.db.JBXX, 1, {{"FlagLock", 1}, {"Content", std::string("旧")}});
        for (TFBFXDataList* bill : {&t.db.JZGC, &t.db.JDGC}) {
            t.Put(*bill, bill == &t.db.JZGC ? 2 : 12, {{"Type", std::string("8")}, {"Rate", 5.0}});
            t.Put(*bill, bill == &t.db.JZGC ? 3 : 13, {{"Type", std::string("10")}, {"Rate", 5.0}});
            auto& item = *static_cast<TFBFXDataItem*>(bill->Item(0));
            item.NormContents.Item(item.NormContents.Add())->Set("Name", std::string("旧人工"));
            item.FeeLines.Item(item.FeeLines.Add())->Set("Rate", 3.0);
        }
        t.Put(t.db.QTXM, 4, {{"FlagLock", 1}, {"Total", 50.0}});
        t.Put(t.db.ZYCL, 5, {{"Quantity", 5.0}, {"Price", 6.0}});
        t.Put(t.db.CJHZ, 6, {{"Price", 7.0}});
        t.Put(t.db.FLSZ, 7, {{"Name", std::string("旧费率")}});
        t.File("JBXX", 1, {{"UID", Uid(1)}, {"Content", "新"}});
        t.File("JBXX", 2, {{"Variable", "GUID"}, {"Content", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"}});
        t.File("JZBF", 1, {{"UID", Uid(2)}, {"Type", "8"}, {"Rate", 20.0}});
        t.File("JZBF_DEHL", 2, {{"UID", Uid(20)}, {"Name", "人工"}}, 1);
        t.File("JDBF", 1, {{"UID", Uid(12)}, {"Type", "8"}, {"Rate", 20.0}});
        t.File("QTXM", 1, {{"UID", Uid(4)}, {"Total", 90.0}});
        t.File("ZYCL", 1, {{"UID", Uid(5)}, {"Quantity", 2.0}, {"Price", 300.0}});
        t.File("CJHZ", 1, {{"UID", Uid(6)}, {"Price", 8.0}});
        const std::string before = Image(t.db);

        try {
            t.Run(c.tender, {}, false, c.failAt);
            ADD_FAILURE() << "the import went through";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "中间库读取失败");
        }
        EXPECT_TRUE(Image(t.db) == before);
        EXPECT_EQ(Uids(t.db.JZGC), (std::vector<std::string>{Uid(2), Uid(3)}));
        EXPECT_EQ(Num(*t.db.JZGC.Item(0), "Rate"), 5.0);
        EXPECT_EQ(Text(*static_cast<TFBFXDataItem*>(t.db.JZGC.Item(0))->NormContents.Item(0), "Name"), "旧人工");
        EXPECT_EQ(Text(*t.db.JBXX.Item(0), "Content"), "旧");
        EXPECT_EQ(Num(*t.db.ZYCL.Item(0), "Price"), 6.0);
        EXPECT_EQ(t.db.CJHZ.Count(), 1);
        EXPECT_EQ(t.attributes.basis, "旧依据");
        EXPECT_EQ(t.attributes.guid, "{11111111-2222-3333-4444-555555555555}");
    }
}

TEST(Import, ImportableFlagLocksDependOnTheSide) {
    struct Case {
        std::int32_t lock;
        bool tender, bid;
    };
    const Case cases[] = {
        {-1, true, true},  {0, false, false},  {1, true, false},  {2, false, true},
        {3, true, true},   {5, false, false},  {6, false, true},  {10, false, true},
        {11, true, false}, {20, true, false},  {21, false, false}, {EmptyNumber, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsImportable(c.lock, true), c.tender) << c.lock;
        EXPECT_EQ(IsImportable(c.lock, false), c.bid) << c.lock;
    }
}

TEST(Import, TenderBillTakesPricesAsTheSwitchesSay) {
    struct Case {
        const char* name;
        bool unitPrices, limits, controlPrices;
        double rate, upper, lower, equipmentUpper;
    };
    const Case cases[] = {
        {"all off", false, false, false, 0, 0, 0, 0},
        {"IsImportQDUnitPrice", true, false, false, 12, 15, 10, 4},
        {"NeedZBImportSXX", false, true, false, 0, 15, 10, 4},
        {"NeedZBImportBDJ", false, false, true, 0, 14, 0, 5},
    };
    for (const auto& c : cases) {
        TImportCase t;
        t.File("JZBF", 1,
               {{"UID", Uid(1)}, {"Type", "8"}, {"Quantity", 100.0}, {"Rate", 12.0}, {"Total", 1200.0},
                {"ArchitecturePriceUpper", 15.0}, {"ArchitecturePriceLower", 10.0}, {"EquipmentPriceUpper", 4.0},
                {"BRate", 14.0}, {"BEquipmentRate", 5.0}, {"Labor", 2.5}, {"Machine", 1.5}, {"Material", 7.0},
                {"Mainflag", true}, {"DEID", 5}});
        t.File("JZBF", 2, {{"UID", Uid(2)}, {"Type", "10"}, {"Rate", 3.0}});
        t.File("JZBF", 3, {{"UID", Uid(3)}, {"Type", "7"}, {"Rate", 50.0}});
        TSetSettings set;
        set.IsImportQDUnitPrice = c.unitPrices;
        set.NeedZBImportSXX = c.limits;
        set.NeedZBImportBDJ = c.controlPrices;
        t.Run(true, set);

        ASSERT_EQ(Uids(t.db.JZGC), (std::vector<std::string>{Uid(1), Uid(3)})) << c.name;
        const TDataItem& item = *t.db.JZGC.Item(0);
        EXPECT_EQ(Num(item, "Rate"), c.rate) << c.name;
        EXPECT_EQ(Num(item, "建安单价上限"), c.upper) << c.name;
        EXPECT_EQ(Num(item, "建安单价下限"), c.lower) << c.name;
        EXPECT_EQ(Num(item, "设备费单价上限"), c.equipmentUpper) << c.name;
        EXPECT_EQ(Lock(item), 9) << c.name;
        EXPECT_EQ(Num(item, "Quantity"), 100.0) << c.name;
        EXPECT_EQ(Num(item, "人工费"), 2.5) << c.name;
        EXPECT_EQ(Num(item, "材料费"), 1.5) << c.name; // the file's Machine
        EXPECT_EQ(Num(item, "机械费"), 0.0) << c.name; // the file's Material is not taken
        EXPECT_EQ(std::get<std::int32_t>(item.Get("DEID")), 0) << c.name;
        EXPECT_TRUE(std::get<bool>(item.Get("Mainflag"))) << c.name;
        // A provisional sum keeps its price under every switch.
        EXPECT_EQ(Num(*t.db.JZGC.Item(1), "Rate"), 50.0) << c.name;
    }
}

TEST(Import, BidBillUpdatesFoundItemsAndPlacesNewRowsAfterTheirAnchor) {
    TImportCase t;
    const std::pair<int, const char*> project[] = {{1, "7"}, {2, "8"}, {9, "10"}, {3, "9"}, {5, "8"}};
    for (const auto& [uid, type] : project)
        t.Put(t.db.JZGC, uid, {{"Type", std::string(type)}, {"Quantity", 10.0}, {"Rate", 1.0}});
    static_cast<TFBFXDataItem*>(t.db.JZGC.Item(1))->NormContents.Add();

    // Handles 1 to 5; the row of UID 2 has handle 2.
    const std::pair<int, const char*> file[] = {{1, "7"}, {2, "8"}, {6, "10"}, {3, "9"}, {4, "8"}};
    std::int64_t handle = 0;
    for (const auto& [uid, type] : file)
        t.File("JZBF", ++handle, {{"UID", Uid(uid)}, {"Type", type}, {"Quantity", 99.0}, {"Rate", 20.0}});
    t.File("JZBF", 6, {{"Type", "8"}}); // no UID: the bill ends here
    t.File("JZBF", 7, {{"UID", Uid(8)}, {"Type", "8"}});
    t.File("JZBF_DEHL", 20, {{"UID", Uid(20)}, {"Name", "人工"}, {"Quantity", 1.2}}, 2);
    t.File("JZBF_DEQF", 21, {{"UID", Uid(21)}, {"Name", "管理费"}, {"Rate", 5.0}}, 2);
    t.Run(false);

    // The norm of the file follows its item; the new item follows the last
    // found one, before the record the file does not have.
    ASSERT_EQ(Uids(t.db.JZGC), (std::vector<std::string>{Uid(1), Uid(2), Uid(6), Uid(3), Uid(4), Uid(5)}));
    struct Found {
        int index;
        double quantity, rate;
    };
    for (const auto& f : {Found{0, 10, 1}, Found{1, 10, 20}, Found{3, 99, 20}}) {
        EXPECT_EQ(Num(*t.db.JZGC.Item(f.index), "Quantity"), f.quantity) << f.index;
        EXPECT_EQ(Num(*t.db.JZGC.Item(f.index), "Rate"), f.rate) << f.index;
    }
    EXPECT_EQ(Lock(*t.db.JZGC.Item(2)), 13);
    EXPECT_EQ(Lock(*t.db.JZGC.Item(4)), 13);

    const auto& item = *static_cast<TFBFXDataItem*>(t.db.JZGC.Item(1));
    ASSERT_EQ(item.NormContents.Count(), 1);
    EXPECT_EQ(Text(*item.NormContents.Item(0), "Name"), "人工");
    EXPECT_EQ(Lock(*item.NormContents.Item(0)), 13);
    ASSERT_EQ(item.FeeLines.Count(), 1);
    EXPECT_EQ(Num(*item.FeeLines.Item(0), "Rate"), 5.0);
    EXPECT_EQ(Lock(*item.FeeLines.Item(0)), 13);
}

TEST(Import, BidBillIntoAnEmptyTableKeepsFileOrder) {
    TImportCase t;
    const std::pair<int, const char*> file[] = {{4, "1"}, {2, "8"}, {3, "10"}, {1, "8"}};
    std::int64_t handle = 0;
    for (const auto& [uid, type] : file)
        t.File("JZBF", ++handle, {{"UID", Uid(uid)}, {"Type", type}});
    t.Run(false);
    ASSERT_EQ(Uids(t.db.JZGC), (std::vector<std::string>{Uid(4), Uid(2), Uid(3), Uid(1)}));
    for (int i = 0; i < t.db.JZGC.Count(); ++i)
        EXPECT_EQ(Lock(*t.db.JZGC.Item(i)), 13) << i;
}

TEST(Import, BidOtherItemsStartAtTheTopAndSkipLockedRows) {
    TImportCase t;
    t.Put(t.db.QTXM, 1, {{"FlagLock", 6}});
    t.Put(t.db.QTXM, 2, {{"FlagLock", 11}, {"Price", 7.0}});
    t.File("QTXM", 1, {{"UID", Uid(8)}, {"Quantity", "3"}, {"Price", 100.0}});
    t.File("QTXM", 2, {{"UID", Uid(1)}, {"Quantity", "2"}, {"Price", 50.0}});
    t.File("QTXM", 3, {{"UID", Uid(9)}, {"Variable", "YSST_QTXM_YLJ"}, {"Quantity", "1"}, {"Price", 80.0}});
    t.File("QTXM", 4, {{"UID", Uid(2)}, {"Quantity", "4"}, {"Price", 999.0}});
    t.Run(false);

    ASSERT_EQ(Uids(t.db.QTXM), (std::vector<std::string>{Uid(8), Uid(1), Uid(9), Uid(2)}));
    struct Expected {
        const char* quantity;
        double price;
    };
    const Expected expected[] = {{"3", 100}, {"2", 50}, {"", 0}, {"", 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(*t.db.QTXM.Item(i), "Quantity"), expected[i].quantity) << i;
        EXPECT_EQ(Num(*t.db.QTXM.Item(i), "Price"), expected[i].price) << i;
    }
    EXPECT_EQ(Lock(*t.db.QTXM.Item(0)), 13);
    EXPECT_EQ(Lock(*t.db.QTXM.Item(2)), 13);
}

TEST(Import, BidBasicInformationRespectsLocksButForTheBidder) {
    struct Row {
        std::int32_t lock;
        const char* variable;
        bool taken;
    };
    const Row rows[] = {{0, " jbxx_tb_tbr ", true}, {0, "JBXX_GCSX_HTBH", false}, {6, "JBXX_GCSX_GQ", true}};
    TImportCase t;
    for (int i = 0; i < 3; ++i) {
        t.Put(t.db.JBXX, i + 1,
              {{"FlagLock", rows[i].lock}, {"Variable", std::string(rows[i].variable)}, {"Content", std::string("旧")}});
        t.File("JBXX", i + 1, {{"UID", Uid(i + 1)}, {"Variable", rows[i].variable}, {"Content", "新"}});
    }
    t.File("JBXX", 4, {{"Variable", "Basis"}, {"Content", "2021"}});
    t.Run(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Text(*t.db.JBXX.Item(i), "Content"), rows[i].taken ? "新" : "旧") << rows[i].variable;
    EXPECT_EQ(t.attributes.basis, "2018");
}

TEST(Import, TenderBasicInformationSetsBasisAndGuid) {
    TImportCase t;
    t.Put(t.db.JBXX, 1, {{"FlagLock", 1}, {"Content", std::string("旧")}});
    t.Put(t.db.JBXX, 2, {{"FlagLock", 0}, {"Variable", std::string("JBXX_TB_ZLMB")}, {"Content", std::string("模板")}});
    t.Put(t.db.JBXX, 3, {{"FlagLock", 0}, {"Content", std::string("旧")}});
    const std::string guid = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    t.File("JBXX", 1, {{"UID", Uid(1)}, {"Content", "新"}});
    t.File("JBXX", 2, {{"Variable", "basis"}, {"Content", " 2021 "}});
    t.File("JBXX", 3, {{"Variable", "GUID"}, {"Content", " " + guid}});
    t.File("JBXX", 4, {{"Variable", "Guid"}, {"Content", "  "}}); // empty: ignored
    t.Run(true, {}, true);

    EXPECT_EQ(Text(*t.db.JBXX.Item(0), "Content"), "新");
    EXPECT_EQ(Text(*t.db.JBXX.Item(1), "Content"), "模板"); // kept with LockHang
    EXPECT_EQ(Text(*t.db.JBXX.Item(2), "Content"), "");
    EXPECT_EQ(t.attributes.basis, "2021");
    EXPECT_EQ(t.attributes.guid, guid);
}

TEST(Import, PricingTablesComeFromTheBidFileOnly) {
    struct Case {
        bool tender, flszZy;
        int rateSettings, perTable;
        std::vector<std::int32_t> machineLocks;
    };
    const Case cases[] = {
        {true, false, 0, 0, {9}},
        {true, true, 0, 0, {9}},
        {false, false, 0, 1, {9, 13}},
        {false, true, 1, 1, {9, 13}},
    };
    for (const auto& c : cases) {
        TImportCase t;
        t.Put(t.db.FLSZ, 1, {});
        t.Put(t.db.FDJ, 2, {});
        t.File("FLSZ", 1, {{"UID", Uid(3)}, {"Name", "一般"}});
        for (const char* table : {"FDJ", "SDJ", "DDJ", "SSL", "SSLGX", "PHB", "PHB_CL", "JXTB_CL"})
            t.File(table, 1, {{"Code", "01"}});
        t.File("CJHZ", 1, {{"UID", Uid(4)}, {"ResourceType", 3}});
        t.File("JXTB", 1, {{"UID", Uid(5)}, {"Mark", 1}});
        t.File("JXTB", 2, {{"UID", Uid(6)}, {"Mark", 0}});
        TSetSettings set;
        set.FLSZ_ZY = c.flszZy;
        t.Run(c.tender, set);

        const std::string name = std::string(c.tender ? "tender" : "bid") + (c.flszZy ? ", FLSZ_ZY" : "");
        EXPECT_EQ(t.db.FLSZ.Count(), c.rateSettings) << name;
        const TDataList* const filled[] = {&t.db.FDJ, &t.db.SDJ,   &t.db.DDJ,    &t.db.SSL, &t.db.SSLGX,
                                           &t.db.PHB, &t.db.PHBCL, &t.db.JXTBCL, &t.db.CJHZ};
        for (const TDataList* list : filled)
            EXPECT_EQ(list->Count(), c.perTable) << name << " " << list->DisplayName();
        std::vector<std::int32_t> locks;
        for (int i = 0; i < t.db.JXTB.Count(); ++i)
            locks.push_back(Lock(*t.db.JXTB.Item(i)));
        EXPECT_EQ(locks, c.machineLocks) << name;
        if (c.perTable) {
            EXPECT_EQ(Lock(*t.db.FDJ.Item(0)), 13) << name;
            EXPECT_EQ(Text(*t.db.CJHZ.Item(0), "ResourceType"), "3") << name;
        }
    }
}

TEST(Import, BidClientSuppliedMachinesTakeQuantityAndPrices) {
    TImportCase t;
    t.Put(t.db.JGJX, 1, {{"FlagLock", 6}, {"Quantity", 5.0}, {"Price", 6.0}, {"LimitedPrice", 7.0}});
    t.Put(t.db.JGJX, 2, {{"Quantity", 5.0}});
    t.File("JGJX", 1, {{"UID", Uid(1)}, {"Quantity", 2.0}, {"Price", 300.0}, {"LimitedPrice", 350.0}});
    t.File("JGJX", 2, {{"UID", Uid(3)}, {"Quantity", 8.0}}); // not in the project: ignored
    t.Run(false);

    ASSERT_EQ(Uids(t.db.JGJX), (std::vector<std::string>{Uid(1), Uid(2)}));
    const TDataItem& found = *t.db.JGJX.Item(0);
    EXPECT_EQ(Num(found, "Quantity"), 2.0);
    EXPECT_EQ(Num(found, "Price"), 300.0);
    EXPECT_EQ(Num(found, "LimitedPrice"), 350.0);
    EXPECT_EQ(Lock(found), 13);
    EXPECT_EQ(Num(*t.db.JGJX.Item(1), "Quantity"), 0.0);
}


// The tender side replaces the main and client-supplied materials by the
// file's, without amounts; the bid side fills in the amounts of the rows it
// finds, adds new main materials only, and zeroes what the file does not bring.
TEST(Import, MaterialsByTheSides) {
    {
        TImportCase t;
        t.Put(t.db.ZYCL, 1, {{"Quantity", 5.0}});
        t.Put(t.db.JGCL, 1, {{"Quantity", 5.0}});
        t.File("ZYCL", 1, {{"UID", Uid(5)}, {"Name", "水泥"}, {"Quantity", 3.0}, {"Price", 10.0}});
        t.File("JGCL", 1, {{"UID", Uid(6)}, {"Name", "钢筋"}, {"Quantity", 3.0}, {"SupplyPrice", 200.0}});
        t.Run(true);
        ASSERT_EQ(Uids(t.db.ZYCL), std::vector<std::string>{Uid(5)});
        const TDataItem& main = *t.db.ZYCL.Item(0);
        EXPECT_EQ(Text(main, "Name"), "水泥");
        EXPECT_EQ(Num(main, "Quantity"), 0.0);
        EXPECT_EQ(Num(main, "Price"), 0.0);
        EXPECT_EQ(Lock(main), 9);
        EXPECT_EQ(main.Get("参与评审的材料或设备"), TFieldValue(true));
        ASSERT_EQ(Uids(t.db.JGCL), std::vector<std::string>{Uid(6)});
        const TDataItem& supplied = *t.db.JGCL.Item(0);
        EXPECT_EQ(Num(supplied, "SupplyPrice"), 200.0);
        EXPECT_EQ(Num(supplied, "Quantity"), 0.0);
        EXPECT_EQ(Lock(supplied), 9);
    }
    {
        TImportCase t;
        for (TDataList* list : {static_cast<TDataList*>(&t.db.ZYCL), static_cast<TDataList*>(&t.db.JGCL)}) {
            t.Put(*list, 1, {{"Quantity", 5.0}, {"Price", 6.0}, {"SupplyPrice", 7.0}, {"YSPrice", 8.0}});
            t.Put(*list, 2, {{"Quantity", 5.0}});
        }
        t.File("ZYCL", 1, {{"UID", Uid(1)}, {"Quantity", 2.0}, {"Price", 300.0}});
        t.File("ZYCL", 2, {{"UID", Uid(3)}, {"Name", "砂"}, {"Quantity", 4.0}});
        t.File("JGCL", 1, {{"UID", Uid(1)}, {"Quantity", 2.0}, {"YSPrice", 300.0}});
        t.File("JGCL", 2, {{"UID", Uid(3)}, {"Quantity", 4.0}}); // not in the project: ignored
        t.Run(false);
        ASSERT_EQ(Uids(t.db.ZYCL), (std::vector<std::string>{Uid(1), Uid(2), Uid(3)}));
        const TDataItem& found = *t.db.ZYCL.Item(0);
        EXPECT_EQ(Num(found, "Quantity"), 2.0);
        EXPECT_EQ(Num(found, "Price"), 300.0);
        EXPECT_EQ(Num(found, "SupplyPrice"), 0.0);
        EXPECT_EQ(Num(*t.db.ZYCL.Item(1), "Quantity"), 0.0);
        EXPECT_EQ(Text(*t.db.ZYCL.Item(2), "Name"), "砂");
        EXPECT_EQ(Num(*t.db.ZYCL.Item(2), "Quantity"), 4.0);
        EXPECT_EQ(Lock(*t.db.ZYCL.Item(2)), 13);
        ASSERT_EQ(Uids(t.db.JGCL), (std::vector<std::string>{Uid(1), Uid(2)}));
        const TDataItem& supplied = *t.db.JGCL.Item(0);
        EXPECT_EQ(Num(supplied, "Quantity"), 2.0);
        EXPECT_EQ(Num(supplied, "YSPrice"), 300.0);
        EXPECT_EQ(Num(supplied, "Price"), 0.0);
        EXPECT_EQ(Lock(supplied), 13);
        EXPECT_EQ(Num(*t.db.JGCL.Item(1), "Quantity"), 0.0);
    }
}

// The tender side replaces the summary and the other items by the file's;
// of the other items it brings the amounts of the reserve sum only.
TEST(Import, TenderSummaryAndOtherItemsComeFromTheFile) {
    TImportCase t;
    t.Put(t.db.GCHZ, 1, {{"Total", 50.0}});
    t.Put(t.db.QTXM, 1, {{"Price", 50.0}});
    t.File("GCHZ", 1, {{"UID", Uid(5)}, {"Name", "建筑工程"}, {"Total", 100.0}});
    t.File("QTXM", 1, {{"UID", Uid(8)}, {"Name", "计日工"}, {"Quantity", "3"}, {"Price", 100.0}});
    t.File("QTXM", 2, {{"UID", Uid(9)}, {"Variable", "YSST_QTXM_YLJ"}, {"Quantity", "1"}, {"Price", 80.0}});
    t.Run(true);
    ASSERT_EQ(Uids(t.db.GCHZ), std::vector<std::string>{Uid(5)});
    EXPECT_EQ(Text(*t.db.GCHZ.Item(0), "Name"), "建筑工程");
    EXPECT_EQ(Num(*t.db.GCHZ.Item(0), "Total"), 100.0);
    EXPECT_EQ(Lock(*t.db.GCHZ.Item(0)), 9);
    ASSERT_EQ(Uids(t.db.QTXM), (std::vector<std::string>{Uid(8), Uid(9)}));
    EXPECT_EQ(Text(*t.db.QTXM.Item(0), "Quantity"), "");
    EXPECT_EQ(Num(*t.db.QTXM.Item(0), "Price"), 0.0);
    EXPECT_EQ(Text(*t.db.QTXM.Item(1), "Quantity"), "1");
    EXPECT_EQ(Num(*t.db.QTXM.Item(1), "Price"), 80.0);
    EXPECT_EQ(Lock(*t.db.QTXM.Item(1)), 9);
}

// The bid side fills in the summary totals of the rows it may import and
// zeroes the others.
TEST(Import, BidSummaryTakesTheTotalsItMayImport) {
    TImportCase t;
    t.Put(t.db.GCHZ, 1, {{"FlagLock", 6}, {"Total", 50.0}});
    t.Put(t.db.GCHZ, 2, {{"FlagLock", 1}, {"Total", 70.0}});
    t.File("GCHZ", 1, {{"UID", Uid(1)}, {"Total", 300.0}});
    t.File("GCHZ", 2, {{"UID", Uid(2)}, {"Total", 400.0}});
    t.Run(false);
    ASSERT_EQ(Uids(t.db.GCHZ), (std::vector<std::string>{Uid(1), Uid(2)}));
    EXPECT_EQ(Num(*t.db.GCHZ.Item(0), "Total"), 300.0);
    EXPECT_EQ(Lock(*t.db.GCHZ.Item(0)), 6);
    EXPECT_EQ(Num(*t.db.GCHZ.Item(1), "Total"), 0.0);
}

} // namespace
} // namespace kv
