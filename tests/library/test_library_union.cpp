// Uniting an interface file with the project: the checks that refuse a file
// of another bill or region, and the basic-information and rate rows.

#include "library/u_XMLExterior.h"
#include "library/u_XMLUnionData.h"
#include "memory_provider.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace kv::library {
namespace {

using exchange::TDataSet;
using exchange::TFieldType;

// A project with two basic-information rows; every other table is empty.
class TTestProvider final : public exchange::TInterfaced<exchange::IDataProvider> {
public:
    std::int32_t GetProjInfo(exchange::TProjInfo&) override { return 0; }
    std::int32_t GetAttributes(TDataSet*) override { return 0; }
    std::int32_t GetJBXX(std::int32_t, TDataSet* ds) override {
        for (const auto& [uid, variable] :
             {std::pair{"{11111111-2222-3333-4444-555555555555}", "JBXX_GCSX_GCMC"},
              std::pair{"{66666666-7777-8888-9999-000000000000}", "YSST_GCHZ_HJ"}}) {
            ds->Append();
            ds->SetField("UID", std::string(uid));
            ds->SetField("Name", std::string("项目名"));
            ds->SetField("Variable", std::string(variable));
            ds->Post();
        }
        return 0;
    }
#define KV_EMPTY(op) \
    std::int32_t op(std::int32_t, TDataSet*) override { return 0; }
    KV_EMPTY(GetJZBF) KV_EMPTY(GetJZBF_DEHL) KV_EMPTY(GetJZBF_DEQF) KV_EMPTY(GetJDBF) KV_EMPTY(GetJDBF_DEHL)
    KV_EMPTY(GetJDBF_DEQF) KV_EMPTY(GetJSBF) KV_EMPTY(GetJSBF_DEHL) KV_EMPTY(GetJSBF_DEQF) KV_EMPTY(GetCSXM)
    KV_EMPTY(GetCSXM_DEHL) KV_EMPTY(GetCSXM_DEQF) KV_EMPTY(GetQTXM) KV_EMPTY(GetLXXM) KV_EMPTY(GetGCHZ)
    KV_EMPTY(GetZYCL) KV_EMPTY(GetCJHZ) KV_EMPTY(GetJGCL) KV_EMPTY(GetJGJX) KV_EMPTY(GetPHB) KV_EMPTY(GetJXTB)
    KV_EMPTY(GetFDJ) KV_EMPTY(GetSDJ) KV_EMPTY(GetDDJ) KV_EMPTY(GetSSL) KV_EMPTY(GetSSLGX) KV_EMPTY(GetFLSZ)
#undef KV_EMPTY
};

const char* kProjectGuid = "{C65FE447-722B-4089-B503-1E1403A05FFA}";

std::string File(const std::string& attribute) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>"
           "<BasicInforTable>"
           "<BasicInforItem OrdCode=\"1\" Name=\"工程名称\" Content=\"青龙河水库除险加固工程\" Variable=\"JBXX_GCSX_GCMC\"/>"
           "<BasicInforItem OrdCode=\"2\" Name=\"不在工程里\" Content=\"x\" Variable=\"JBXX_OTHER\"/>"
           "</BasicInforTable>"
           "<CostTable><CostItem Name=\"合计\" Total=\"14021136.62\" Variable=\"YSST_GCHZ_HJ\"/></CostTable>"
           "<RateSetBBTable><RateSetBBItem Code=\"01\" Name=\"土方工程\" MeasuresFee=\"2.5\" IndirectFee=\"x\"/>"
           "</RateSetBBTable>" +
           attribute + "</Project>";
}

class Union : public ::testing::Test {
protected:
    // Unites `xml`; the refusal's message, or empty when it passed.
    std::string Run(const std::string& xml, bool tenderSide, const std::string& projectGuid, const std::string& area) {
        test::WriteFile(dir / "in.xml", xml);
        db = std::make_unique<TDataBaseFile>(dir / kIntermediateFileName);
        db->Log = [](std::string_view) {};
        db->CreateSchema();
        TXMLUnionData unite(*db, new TTestProvider, dir / "in.xml", "水利工程工程量清单计价规范", projectGuid,
                            tenderSide, {false, area});
        try {
            unite.UniteJBXX();
            unite.UniteFLSZ();
        } catch (const exchange::EImportException& e) {
            return e.what();
        }
        return {};
    }

    test::TTempDir dir;
    std::unique_ptr<TDataBaseFile> db;
};

TEST_F(Union, FilesOfAnotherBillOrRegionAreRefused) {
    const std::string ours = std::string("<AttributeTable><AttributeItem GUID=\"") + kProjectGuid +
                             "\" Basis=\"规范\" Area=\"\"/></AttributeTable>";
    struct Case {
        const char* what;
        std::string attribute;
        bool tender;
        std::string projectGuid, area, refusal;
    } cases[] = {
        {"matching bill", ours, false, kProjectGuid, "", ""},
        {"no attribute table", "", false, kProjectGuid, "", "节点丢失，无法导入！"},
        {"empty attribute table", "<AttributeTable/>", false, kProjectGuid, "", "节点丢失，无法导入！"},
        {"another bill on the bid side", ours, false, "{00000000-0000-0000-0000-000000000000}", "",
         "组价文件与招标清单不符，无法导入。"},
        {"another bill on the tender side", ours, true, "{00000000-0000-0000-0000-000000000000}", "", ""},
        {"empty GUID, project without code", "<AttributeTable><AttributeItem GUID=\"\"/></AttributeTable>", false, "",
         "", ""},
        {"empty GUID, project with code", "<AttributeTable><AttributeItem GUID=\"\"/></AttributeTable>", false,
         kProjectGuid, "", "组价文件与招标清单不符，无法导入。"},
        {"no Area, region set", ours, false, kProjectGuid, "江西", "请使用对应地区的文件导入！"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(File(c.attribute), c.tender, c.projectGuid, c.area), c.refusal) << c.what;
}

TEST_F(Union, BasicInformationTakesTheProjectsRowsAndAddsBasisAndCode) {
    ASSERT_EQ(Run(File(std::string("<AttributeTable><AttributeItem GUID=\"") + kProjectGuid +
                       "\" Basis=\"规范2017\"/></AttributeTable>"),
                  false, kProjectGuid, ""),
              "");
    TDataSet rows;
    for (const char* f : {"Handle", "UID", "Name", "Content", "Variable"})
        rows.AddField(f, f == std::string("Handle") ? TFieldType::Integer : TFieldType::String, 255);
    CopyRows(*db, "JBXX", 0, rows);
    ASSERT_EQ(rows.RecordCount(), 5);
    const std::vector<std::vector<std::string>> expected = {
        {"{11111111-2222-3333-4444-555555555555}", "工程名称", "青龙河水库除险加固工程", "JBXX_GCSX_GCMC"},
        {"", "", "", ""}, // not in the project: fresh UID, texts empty
        {"{66666666-7777-8888-9999-000000000000}", "项目名", "14021136.62", "YSST_GCHZ_HJ"},
        {"", "工程计价依据", "规范2017", "Basis"},
        {"", "工程唯一编码", kProjectGuid, "GUID"},
    };
    int handle = 0;
    for (rows.First(); !rows.Eof(); rows.Next(), ++handle) {
        const auto& e = expected[static_cast<size_t>(handle)];
        EXPECT_EQ(rows.AsInteger("Handle"), handle + 1);
        if (!e[0].empty())
            EXPECT_EQ(rows.AsString("UID"), e[0]) << handle;
        else
            EXPECT_EQ(rows.AsString("UID").size(), 38u) << handle;
        EXPECT_EQ(rows.AsString("Name"), e[1]) << handle;
        EXPECT_EQ(rows.AsString("Content"), e[2]) << handle;
        EXPECT_EQ(rows.AsString("Variable"), e[3]) << handle;
    }

    TDataSet rates;
    rates.AddField("Name", TFieldType::String, 255);
    rates.AddField("MeasuresFee", TFieldType::Float);
    rates.AddField("IndirectFee", TFieldType::Float);
    CopyRows(*db, "FLSZ", 0, rates);
    ASSERT_EQ(rates.RecordCount(), 1);
    EXPECT_EQ(rates.AsString("Name"), "土方工程");
    EXPECT_EQ(rates.AsFloat("MeasuresFee"), 2.5);
    EXPECT_TRUE(rates.IsNull("IndirectFee"));
}

// ---- the tables after the checks ------------------------------------------------------

class UnionTables : public ::testing::Test {
protected:
    // Unites a file made of `body` (everything below Project but the
    // attribute table) with the project of `provider`.
    void Run(const std::string& body, TUnionSettings settings = {}) {
        test::WriteFile(dir / "in.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project><AttributeTable>"
                                        "<AttributeItem GUID=\"\"/></AttributeTable>" +
                                            body + "</Project>");
        db = std::make_unique<TDataBaseFile>(dir / kIntermediateFileName);
        db->Log = [this](std::string_view line) { log.emplace_back(line); };
        db->CreateSchema();
        TXMLUnionData unite(*db, provider, dir / "in.xml", "", "", false, settings);
        unite.Unite();
        refused = unite.RefusedRows();
        firstRefusal = unite.FirstRefusal();
    }

    // The rows of a table (under `parent` when given), one text per field.
    std::vector<std::vector<std::string>> Rows(const char* table, std::string_view fields,
                                               std::optional<std::int32_t> parent = std::nullopt) {
        TDataSet ds;
        ds.AddFields(fields);
        CopyRows(*db, table, parent, ds);
        std::vector<std::vector<std::string>> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            out.emplace_back();
            for (int f = 0; f < ds.FieldCount(); ++f)
                out.back().push_back(ds.AsString(ds.Field(f).name));
        }
        return out;
    }

    test::TTempDir dir;
    std::unique_ptr<TDataBaseFile> db;
    std::vector<std::string> log;
    int refused = 0;
    std::string firstRefusal;
    test::TMemoryProvider* provider = new test::TMemoryProvider; // held by the union
};

using Table = std::vector<std::vector<std::string>>;

const char* kUid = "{0A1B2C3D-0000-4000-8000-000000000001}";

const std::string kBillOnly =
    "<ConstructionTable><ConstrucTable>"
    "<ConstrucTitle Type=\"9\" Name=\"建筑工程\" Variable=\"JZ\">"
    " <ConstrucTitle Name=\"土方开挖工程\" Variable=\"JZ1\">"
    "  <ConstructList Type=\"8\" Code=\"500101002001\" Name=\"土方开挖\" Quantity=\"1200\" Rate=\"12.5\""
    "   Labor=\"3\" BRate=\"4\" Machine=\"5\" BequipmentRate=\"6\" Mainflag=\"1\" Variable=\"QD1\">"
    "   <ConstructNorm Type=\"10\" Code=\"10365\" DEID=\"7\" Mainflag=\"True\" Variable=\"DE1\"/>"
    "  </ConstructList>"
    "  <ConstrucTitle Type=\"7\" Name=\"三级\" Variable=\"JZ11\"/>"
    " </ConstrucTitle>"
    " <ConstructList Type=\"8\" Name=\"回填\" Quantity=\"x\" Variable=\"QD2\"/>"
    "</ConstrucTitle>"
    "</ConstrucTable></ConstructionTable>"
    "<ListTable>"
    " <Entry Variant=\"QD1\"><ListResourceItem Code=\"R1\" Quantity=\"9\"/></Entry>"
    " <Entry Variant=\"QD1\"><ListResourceItem Code=\"R2\" Quantity=\"1.5\" Remark=\"后者\"/>"
    "  <ListRateItem Name=\"人工费\" Rate=\"2\" Total=\"3\" Formula=\"A+B\" FeeID=\"x\"/><Other Name=\"跳过\"/></Entry>"
    "</ListTable>"
    "<NormTable><Entry DEID=\"7\"><NormResourceItem Code=\"NONE\" Quantity=\"2\" LimitedPrice=\"8.5\"/></Entry></NormTable>";
const std::string kResourceSum =
    "<ResourceSumTable>"
    " <ResourceSumItem OrdCode=\"1\" Code=\"R2\" Name=\"水泥\" Spe=\"P.O42.5\" Unit=\"t\" Price=\"480\""
    "  LimitedPrice=\"500\" ResourceType=\"2\" Quantity=\"10\" ResourceMark=\"-1\"/>"
    " <ResourceSumItem Code=\"R3\" Name=\"空数量\" Quantity=\"\" ResourceMark=\"yes\"/>"
    " <ResourceSumItem Code=\"R4\" Name=\"柴油\" Quantity=\"3\" ResourceMark=\"TRUE\"/>"
    "</ResourceSumTable>";
const std::string kBill = kBillOnly + "<ResourceTable>" + kResourceSum + "</ResourceTable>";

TEST_F(UnionTables, BillsKeepOrderTypesAndContents) {
    provider->Tables["JZBF"] = {{{"UID", std::string(kUid)}, {"Variable", std::string("QD1")}}};
    Run(kBill);
    // Titles take their depth as type, lists their Type; UID from the
    // project row with the same variable.
    EXPECT_EQ(Rows("JZBF", "Handle:i,PHandle:i,Type:t20,Name:t255,Quantity:f,Labor:f,Machine:f,Mainflag:b"),
              (Table{{"3", "0", "1", "建筑工程", "", "", "", "False"},
                     {"4", "0", "2", "土方开挖工程", "", "", "", "False"},
                     {"5", "0", "8", "土方开挖", "1200", "3", "5", "True"},
                     {"8", "0", "10", "", "", "", "", "True"},
                     {"10", "0", "3", "三级", "", "", "", "False"},
                     {"11", "0", "8", "回填", "", "", "", "False"}}));
    EXPECT_EQ(Rows("JZBF", "UID:t38,Variable:t100")[2], (std::vector<std::string>{kUid, "QD1"}));
    // The later list entry counts; resource details come from the summary.
    EXPECT_EQ(Rows("JZBF_DEHL", "Handle:i,Code:t30,Name:t255,Spe:t255,Unit:t20,Quantity:f,Price:f,LimitedPrice:f,"
                                "Remark:t255,ResourceType:t255",
                   5),
              (Table{{"6", "R2", "水泥", "P.O42.5", "t", "1.5", "480", "500", "后者", "2"}}));
    EXPECT_EQ(Rows("JZBF_DEQF", "PHandle:i,Name:t255,Rate:f,Total:f,Formula:t255,FeeID:i"),
              (Table{{"5", "人工费", "2", "3", "A+B", "0"}}));
    // A norm's resource that the summary lacks: empty texts, price 0, its own limit.
    EXPECT_EQ(Rows("JZBF_DEHL", "Code:t30,Name:t255,Price:f,LimitedPrice:f", 8),
              (Table{{"NONE", "", "0", "8.5"}}));
}

TEST_F(UnionTables, TextsWithCharacterReferencesGoInUnescaped) {
    // The unescaped texts live only while their row is built: each must
    // reach the database whole, also as the key of the list contents.
    Run("<ConstructionTable><ConstrucTable>"
        "<ConstructList Type=\"8\" Name=\"开挖&amp;回填\" Attr=\"&lt;坝体&gt;\" Variable=\"Q&amp;1\"/>"
        "<ConstructList Type=\"8\" Name=\"&#27700;泥\" Variable=\"Q2\"/>"
        "</ConstrucTable></ConstructionTable>"
        "<ListTable><Entry Variant=\"Q&amp;1\"><ListRateItem Name=\"人工&amp;机械\" Remark=\"&quot;甲&quot;\"/>"
        "</Entry></ListTable>");
    EXPECT_EQ(Rows("JZBF", "Name:t255,Attr:t255,Variable:t100"),
              (Table{{"开挖&回填", "<坝体>", "Q&1"}, {"水泥", "", "Q2"}}));
    EXPECT_EQ(Rows("JZBF_DEQF", "Name:t255,Remark:t255"), (Table{{"人工&机械", "\"甲\""}}));
    EXPECT_TRUE(log.empty());
}

TEST_F(UnionTables, HasBRateTakesLabourAndMachineFromTheControlPrices) {
    Run(kBill, {true, ""});
    EXPECT_EQ(Rows("JZBF", "Labor:f,Machine:f,BRate:f,BEquipmentRate:f")[2],
              (std::vector<std::string>{"4", "6", "4", ""}));
}

TEST_F(UnionTables, OutlinesTakeLevelsOrDepth) {
    provider->Tables["QTXM"] = {{{"UID", std::string(kUid)}, {"Name", std::string("暂列金额")}},
                                {{"UID", std::string(kUid)}, {"Name", std::string("")}}};
    Run("<OtherProjectTable>"
        " <OtherProjectsItem Name=\"暂列金额\" Price=\"50000\"><OtherProjectsItem Name=\"子项\" Total=\"x\"/>"
        " </OtherProjectsItem><OtherProjectsItem Name=\"\" Level=\"二\"/>"
        "</OtherProjectTable>"
        "<SporadicWorkProjectTable><SporadicWorkProjectTitle Name=\"人工\" Level=\"x\" Quantity=\"10工日\"/>"
        "</SporadicWorkProjectTable>"
        "<CostTable><CostItem Name=\"合计\" Level=\"1\" Total=\"14021136.62\"/></CostTable>");
    const auto qtxm = Rows("QTXM", "UID:t38,Name:t255,Price:f,Total:f,iLevel:i");
    ASSERT_EQ(qtxm.size(), 3u);
    EXPECT_EQ(qtxm[0], (std::vector<std::string>{kUid, "暂列金额", "50000", "", "0"}));
    EXPECT_EQ(qtxm[1][4], "1"); // no Level: its depth
    EXPECT_NE(qtxm[2][0], kUid); // an empty name matches nothing
    EXPECT_EQ(qtxm[2][4], "0");
    EXPECT_EQ(Rows("LXXM", "Quantity:t255,iLevel:i"), (Table{{"10工日", "-1"}}));
    EXPECT_EQ(Rows("GCHZ", "Total:f,iLevel:i"), (Table{{"14021136.62", "1"}}));
}

TEST_F(UnionTables, FlatTablesNumberConvertAndRefuseRows) {
    provider->Tables["ZYCL"] = {{{"UID", std::string(kUid)}, {"Code", std::string("C0000000001")}}};
    const std::string longFormula(256, 'a');
    Run(kBillOnly +
        "<ResourceTable>" + kResourceSum +
        " <PrimaryMaterialTable><PrimaryMaterialsItem OrdCode=\"7\" Code=\"C0000000001\" Quantity=\"\"/>"
        "  <PrimaryMaterialsItem OrdCode=\"9\" Code=\"C2\" Price=\"3.5\"/></PrimaryMaterialTable>"
        " <BiddingMaterialTable><BiddingMaterialsItem Name=\"钢筋\" Price=\"4200\" SupplyConditions=\"工地\"/>"
        "  <BiddingMaterialsItem Name=\"水泥\" YSPrice=\"450\" SupplyCondition=\"仓库\"/></BiddingMaterialTable>"
        " <ConstructionMachineryTable><ConstructionMachineryList>"
        "  <ConstructionMachineryListItem Code=\"J1\" Total=\"812.4\" Mark=\"1.5\"/>"
        "  <ConstructionMachineryListItem Code=\"J2\" Mark=\"2\"/></ConstructionMachineryList></ConstructionMachineryTable>"
        " <EWWBBTable><BallastListTable><BallastListItem Code=\"G1\" Formulas=\"" +
        longFormula +
        "\"/><BallastListItem Code=\"G2\" Formulas=\"A*1.05\" Price=\"60\"/></BallastListTable>"
        "  <WaterPriceTable><WaterPriceItem Code=\"S1\" Total=\"0.85\"/><WaterPriceItem Code=\"S2\" Total=\"约1元\"/>"
        "  </WaterPriceTable></EWWBBTable>"
        "</ResourceTable>");
    // Running numbers whatever the file says; UID by code; an empty quantity is no quantity.
    const auto zycl = Rows("ZYCL", "UID:t38,OrdCode:t30,Quantity:f,Price:f");
    ASSERT_EQ(zycl.size(), 2u);
    EXPECT_EQ(zycl[0], (std::vector<std::string>{kUid, "1", "", ""}));
    EXPECT_EQ(zycl[1], (std::vector<std::string>{zycl[1][0], "2", "", "3.5"}));
    EXPECT_NE(zycl[1][0], kUid);
    // Numbers handed over as text: an empty quantity loses the row.
    EXPECT_EQ(Rows("CJHZ", "Code:t30,Quantity:f,ResourceMark:b,ResourceType:i"),
              (Table{{"R2", "10", "True", "2"}, {"R4", "3", "True", ""}}));
    EXPECT_EQ(Rows("JGCL", "OrdCode:t30,YSPrice:f,SupplyCondition:t255"),
              (Table{{"1", "4200", "工地"}, {"2", "450", "仓库"}}));
    EXPECT_EQ(Rows("JXTB", "Code:t30,Total:f,Mark:i"), (Table{{"J1", "812.4", ""}, {"J2", "", "2"}}));
    EXPECT_EQ(Rows("SSLGX", "Code:t30,Fomulas:t255,Price:f"), (Table{{"G2", "A*1.05", "60"}}));
    EXPECT_EQ(Rows("SDJ", "Code:t30,Total:f"), (Table{{"S1", "0.85"}}));
    ASSERT_EQ(log.size(), 3u); // R3's quantity, G1's formula, S2's total
    for (const auto& line : log)
        EXPECT_EQ(line.rfind("ExcuteSQL: ", 0), 0u) << line;
    EXPECT_EQ(refused, 3);
}

// A project imported once holds norms without a variable, and may hold two
// rows of one name: the file's rows take the project's UIDs one for one, in
// order, and rows beyond them (or with an empty key) fresh ones, so that no
// two file rows end up in one record.
TEST_F(UnionTables, RowsSharingAKeyTakeTheProjectsRowsInTurn) {
    const auto uid = [](int n) { return "{0A1B2C3D-0000-4000-8000-00000000000" + std::to_string(n) + "}"; };
    const auto rows = [&](const char* key, std::initializer_list<std::pair<int, const char*>> list) {
        std::vector<test::TMemoryRow> out;
        for (const auto& [n, value] : list)
            out.push_back({{"UID", uid(n)}, {key, std::string(value)}});
        return out;
    };
    provider->Tables["JZBF"] = rows("Variable", {{1, ""}, {2, ""}, {3, "QD1"}, {4, "QD1"}});
    provider->Tables["QTXM"] = rows("Name", {{5, "暂列金额"}, {6, "暂列金额"}});
    provider->Tables["GCHZ"] = rows("Name", {{7, "合计"}, {8, "合计"}});
    provider->Tables["JGCL"] = rows("Name", {{9, "钢筋"}});
    provider->Tables["JGJX"] = rows("Name", {{1, "塔吊"}, {2, "塔吊"}});
    const auto three = [](const char* element, const char* attributes) {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += std::string("<") + element + " " + attributes + "/>";
        return out;
    };
    Run("<ConstructionTable><ConstrucTable>" + three("ConstructNorm", "Type=\"10\"") +
        three("ConstructList", "Type=\"8\" Variable=\"QD1\"") + "</ConstrucTable></ConstructionTable>" +
        "<OtherProjectTable>" + three("OtherProjectsItem", "Name=\"暂列金额\"") + "</OtherProjectTable>" +
        "<CostTable>" + three("CostItem", "Name=\"合计\"") + "</CostTable><ResourceTable>" +
        "<BiddingMaterialTable>" + three("BiddingMaterialsItem", "Name=\"钢筋\"") + "</BiddingMaterialTable>" +
        "<BiddingMachineTable>" + three("BiddingMachineItem", "Name=\"塔吊\"") + "</BiddingMachineTable>" +
        "</ResourceTable>");

    struct Case {
        const char* table;
        std::vector<int> taken; // the project row whose UID each file row takes, 0: a fresh one
    } cases[] = {
        {"JZBF", {0, 0, 0, 3, 4, 0}},
        {"QTXM", {5, 6, 0}},
        {"GCHZ", {7, 8, 0}},
        {"JGCL", {9, 0, 0}},
        {"JGJX", {1, 2, 0}},
    };
    for (const auto& c : cases) {
        const auto got = Rows(c.table, "UID:t38");
        ASSERT_EQ(got.size(), c.taken.size()) << c.table;
        std::set<std::string> seen;
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string& u = got[i][0];
            EXPECT_TRUE(seen.insert(u).second) << c.table << " row " << i << " shares its UID";
            if (c.taken[i]) {
                EXPECT_EQ(u, uid(c.taken[i])) << c.table << " row " << i;
            } else {
                EXPECT_EQ(u.size(), 38u) << c.table << " row " << i;
                for (int n = 1; n <= 9; ++n)
                    EXPECT_NE(u, uid(n)) << c.table << " row " << i;
            }
        }
    }
}

// Rows the database refuses are counted; the first is named by the element
// it came from, with its column and length. A fractional fee class is no
// refusal: it is rounded as the original engine rounded it.
TEST_F(UnionTables, RefusedRowsAreCountedAndTheFirstNamedByItsElement) {
    Run("<ConstructionTable><ConstrucTable>"
        "<ConstructList Type=\"8\" Code=\"500101002001\" Name=\"土方开挖\" RateClass=\"2.5\" Variable=\"QD1\"/>"
        "<ConstructList Type=\"8\" Code=\"500101002002\" Name=\"土方回填\" Remark=\"" +
        std::string(300, 'x') +
        "\" Variable=\"QD2\"/>"
        "<ConstructList Type=\"8\" Code=\"500101002003\" Unit=\"" + std::string(21, 'm') + "\"/>"
        "</ConstrucTable></ConstructionTable>");
    EXPECT_EQ(Rows("JZBF", "Code:t30,RateClass:i"), (Table{{"500101002001", "2"}}));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(firstRefusal, "ConstructList（Code=500101002002，Name=土方回填，Variable=QD2）："
                            "[JZBF].[Remark] 有 300 个字符，超过了该列的 255 个字符");
}

} // namespace
} // namespace kv::library
