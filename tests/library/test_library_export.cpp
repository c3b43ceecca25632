// The export of the standard interface XML: the document's tables and
// encoding, bill and outline nesting, attribute lists and value texts, the
// KVBD.ini switches, and what a failing export leaves behind.

#include "library/u_Export.h"
#include "library/u_WriteLog.h"
#include "library/u_kvxml.h"
#include "memory_provider.h"
#include "core/u_Codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace kv::library {
namespace {

using test::TMemoryRow;
using TProbes = std::vector<std::pair<const char*, std::string>>;

// The element at `path` ("A/B/C") below the root, each step the first child
// element of that name; null when a step is missing.
const TXmlNode* At(const TKVFileRW& r, std::string_view path) {
    const TXmlNode* node = r.Document().Root();
    while (node && !path.empty()) {
        const size_t slash = path.find('/');
        node = node->NodeByName(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return node;
}

// Child elements as "Element:Name", their own children in parentheses.
std::string Outline(const TXmlNode* node) {
    std::string out;
    for (int i = 0; i < node->NodeCount(); ++i) {
        const TXmlNode* c = node->Nodes(i);
        if (c->Kind() != TXmlNodeKind::Element)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::string(c->Name()) + ':' + c->ReadAttribute("Name");
        if (const std::string inner = Outline(c); !inner.empty())
            out += '(' + inner + ')';
    }
    return out;
}

std::string AttributeNames(const TXmlNode* node) {
    std::string out;
    for (int i = 0; i < node->AttributeCount(); ++i)
        out += (i ? "," : "") + std::string(node->AttributeName(i));
    return out;
}

void ExpectAttributes(const TXmlNode* node, const TProbes& probes) {
    for (const auto& [name, value] : probes) {
        EXPECT_TRUE(node->HasAttribute(name)) << name;
        EXPECT_EQ(node->ReadAttribute(name), value) << name;
    }
}

TMemoryRow BillRow(const char* type, const char* name, const char* variable = "") {
    return {{"Type", std::string(type)}, {"Name", std::string(name)}, {"Variable", std::string(variable)}};
}

class Export : public ::testing::Test {
protected:
    bool Run(const fs::path& target) { return TExport(provider, target, dir.path()).Build(); }

    // Exports to out.xml and reads the file back.
    const TKVFileRW& Exported() {
        if (!Run(dir / "out.xml"))
            throw std::runtime_error("the export wrote no file");
        file = std::make_unique<TKVFileRW>();
        file->Load(dir / "out.xml");
        return *file;
    }

    test::TTempDir dir; // the settings and log folder
    test::TMemoryProvider* provider = new test::TMemoryProvider;
    exchange::TIntf<exchange::IDataProvider> keep{provider};
    std::unique_ptr<TKVFileRW> file;
};

TEST_F(Export, EmptyProjectWritesEveryTableInOrderAsGbk) {
    test::WriteFile(dir / "Config.ini", Utf8ToGbk("[Other]\r\nArea=湖北省\r\n"));
    provider->Tables["Attributes"] = {
        {{"Variable", "Basis"s}, {"Content", "水利工程计价规范"s}},
        {{"Variable", "Guid"s}, {"Content", "{C65FE447-722B-4089-B503-1E1403A05FFA}"s}},
    };
    ASSERT_TRUE(Run(dir / "out.xml"));
    EXPECT_EQ(test::ReadFile(dir / "out.xml"),
              Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                        "<Project>\r\n"
                        "  <AttributeTable>\r\n"
                        "    <AttributeItem Version=\"2.0\" Basis=\"水利工程计价规范\" "
                        "Guid=\"{C65FE447-722B-4089-B503-1E1403A05FFA}\" Area=\"湖北省\"/>\r\n"
                        "  </AttributeTable>\r\n"
                        "  <BasicInforTable/>\r\n"
                        "  <RateSetBBTable/>\r\n"
                        "  <ConstructionTable>\r\n"
                        "    <ConstrucTable/>\r\n"
                        "    <ElectromechanicaTable/>\r\n"
                        "    <MetalTable/>\r\n"
                        "  </ConstructionTable>\r\n"
                        "  <MeasureProjectTable/>\r\n"
                        "  <OtherProjectTable/>\r\n"
                        "  <SporadicWorkProjectTable/>\r\n"
                        "  <CostTable/>\r\n"
                        "  <ResourceTable>\r\n"
                        "    <PrimaryMaterialTable/>\r\n"
                        "    <ResourceSumTable/>\r\n"
                        "    <BiddingMaterialTable/>\r\n"
                        "    <BiddingMachineTable/>\r\n"
                        "    <ConcreteTable>\r\n"
                        "      <ConcreteList/>\r\n"
                        "    </ConcreteTable>\r\n"
                        "    <ConstructionMachineryTable>\r\n"
                        "      <ConstructionMachineryList/>\r\n"
                        "    </ConstructionMachineryTable>\r\n"
                        "    <EWWBBTable>\r\n"
                        "      <WindPriceTable/>\r\n"
                        "      <WaterPriceTable/>\r\n"
                        "      <ElectrovalenceTable/>\r\n"
                        "      <BallastPriceTable/>\r\n"
                        "      <BallastListTable/>\r\n"
                        "    </EWWBBTable>\r\n"
                        "  </ResourceTable>\r\n"
                        "</Project>\r\n"));
}

TEST_F(Export, AttributeItemTakesExactVariablesAndTheRegion) {
    test::WriteFile(dir / "Config.ini", Utf8ToGbk("[Other]\r\nArea=湖北省\r\n"));
    const auto row = [](const char* variable, const char* content) {
        return TMemoryRow{{"Variable", std::string(variable)}, {"Content", std::string(content)}};
    };
    const TMemoryRow basis = row("Basis", "规范"), guid = row("Guid", "{C65FE447-722B-4089-B503-1E1403A05FFA}");
    struct TCase {
        const char* label;
        std::vector<TMemoryRow> rows;
        const char* names;
        TProbes values;
    };
    const TCase cases[] = {
        {"contract number and name; first exact match wins",
         {row("jbxx_gcsx_gcmc", "wrong case"), row("JBXX_GCSX_HTBH", "HT-01"), row("JBXX_GCSX_GCMC", "青龙河水库"),
          row("JBXX_GCSX_GCMC", "second"), basis, guid},
         "Code,Name,Version,Basis,Guid,Area",
         {{"Code", "HT-01"},
          {"Name", "青龙河水库"},
          {"Version", "2.0"},
          {"Basis", "规范"},
          {"Guid", "{C65FE447-722B-4089-B503-1E1403A05FFA}"},
          {"Area", "湖北省"}}},
        {"no contract number row", {row("JBXX_GCSX_GCMC", "青龙河水库"), basis, guid},
         "Name,Version,Basis,Guid,Area", {{"Name", "青龙河水库"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        provider->Tables["Attributes"] = c.rows;
        const TXmlNode* item = At(Exported(), "AttributeTable/AttributeItem");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(AttributeNames(item), c.names);
        ExpectAttributes(item, c.values);
    }
}

TEST_F(Export, RateSettingsFollowFLSZ_ZY) {
    provider->Tables["FLSZ"] = {{{"Name", "土方"s}}, {{"Name", "石方"s}}};
    const struct {
        const char* label;
        std::optional<std::string> kvbdIni;
        const char* outline;
    } cases[] = {
        {"no KVBD.ini", std::nullopt, ""},
        {"switched off", "[set]\r\nFLSZ_ZY=0\r\n", ""},
        {"switched on", "[set]\r\nFLSZ_ZY=1\r\n", "RateSetBBItem:土方 RateSetBBItem:石方"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "KVBD.ini");
        if (c.kvbdIni)
            test::WriteFile(dir / "KVBD.ini", *c.kvbdIni);
        const TXmlNode* table = At(Exported(), "RateSetBBTable");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Outline(table), c.outline);
    }
}

TEST_F(Export, EveryBillNestsListsInTitlesAndNamesItsRoot) {
    const struct {
        const char* table;
        const char* path;
        std::string title, list;
        const char* rootVariable;
    } cases[] = {
        {"JZBF", "ConstructionTable/ConstrucTable", "ConstrucTitle", "ConstructList", "JZBF"},
        {"JDBF", "ConstructionTable/ElectromechanicaTable", "ElectromechanicalTitle", "ElectromechanicalList", "JDBF"},
        {"JSBF", "ConstructionTable/MetalTable", "MetalTitle", "MetalList", "JSBF"},
        {"CSXM", "MeasureProjectTable", "MeasureProjectTitle", "MeasureProjectList", "LSBF"},
    };
    for (const auto& c : cases)
        provider->Tables[c.table] = {BillRow("1", "工程", "own"), BillRow("2", "土方", "JZBF_FB1"), BillRow("8", "a"),
                                     BillRow("8", "b")};
    const TKVFileRW& r = Exported();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const TXmlNode* table = At(r, c.path);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Outline(table), c.title + ":工程(" + c.title + ":土方(" + c.list + ":a " + c.list + ":b))");
        const TXmlNode* root = table->NodeByName(c.title);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->ReadAttribute("Variable"), c.rootVariable);
        ASSERT_NE(root->NodeByName(c.title), nullptr);
        EXPECT_EQ(root->NodeByName(c.title)->ReadAttribute("Variable"), "JZBF_FB1");
    }
}

TEST_F(Export, BillRowsWithoutAParentTitleAreLeftOut) {
    provider->Tables["JZBF"] = {
        BillRow("8", "before any title"),
        BillRow("1", "R"),
        BillRow("3", "type 3 without type 2"),
        BillRow("8", "item of the missing title"),
        BillRow("2", "D"),
        BillRow("10", "norm"),
        BillRow("11", "norm fee"),
        BillRow("x", "type not a number"), // a title of type 0: it has no parent
        BillRow("8", "item after it"),
        BillRow("2", "D2"),
        BillRow("8", "i2"),
    };
    const TXmlNode* table = At(Exported(), "ConstructionTable/ConstrucTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Outline(table), "ConstrucTitle:R(ConstrucTitle:D(ConstructList:norm ConstructList:norm fee) "
                              "ConstrucTitle:D2(ConstructList:i2))");
}

TEST_F(Export, BillAttributesAndTheControlPriceSwitch) {
    provider->Tables["JZBF"] = {
        {{"Type", "1"s}, {"Name", "R"s}, {"Fomulas", "a+b"s}, {"Quantity", 2.5}},
        {{"Type", "8"s},
         {"Ratio", 0.1},
         {"Total", 1.5e20},
         {"Mainflag", "True"s},
         {"ArchitecturePriceUpper", 3.0},
         {"BRate", 4.0}},
    };
    const std::string listNames =
        "OrdCode,Code,Name,Type,Attr,Unit,Ratio,Formulas,Quantity,Rate,Total,EquipmentRate,EquipmentTotal,Labor,"
        "Machine,Material,Other,Measures,Overhead,Fees,Profit,LaborReserve,Materialreserve,Taxes,RatePrivilege,"
        "Remark,Variable,Mainflag,RateGroup,TechnicalTerm";
    const struct {
        const char* label;
        const char* value; // 是否导出清单控制价文件
        const char* priceNames;
        TProbes prices;
    } cases[] = {
        {"limit prices", "0",
         ",ArchitecturePriceUpper,ArchitecturePriceLower,EquipmentPriceLower,EquipmentPriceUpper",
         {{"ArchitecturePriceUpper", "3"}, {"EquipmentPriceLower", ""}}},
        {"control prices", "1", ",BRate,BEquipmentRate", {{"BRate", "4"}, {"BEquipmentRate", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::WriteFile(dir / "KVBD.ini", "[清单控制价]\r\n是否导出清单控制价文件="s + c.value + "\r\n");
        const TXmlNode* title = At(Exported(), "ConstructionTable/ConstrucTable/ConstrucTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(AttributeNames(title), "OrdCode,Code,Name,Attr,Unit,Formulas,Quantity,Total,Remark,Variable");
        ExpectAttributes(title, {{"Formulas", "a+b"}, {"Quantity", "2.5"}, {"Total", ""}});

        const TXmlNode* list = title->NodeByName("ConstructList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(AttributeNames(list), listNames + c.priceNames);
        ExpectAttributes(list, {{"Type", "8"}, {"Ratio", "0.1"}, {"Total", "1.5E20"}, {"Quantity", ""},
                                {"Mainflag", "True"}});
        ExpectAttributes(list, c.prices);
    }
}

TEST_F(Export, OutlineRowsNestByLevel) {
    const struct {
        std::vector<std::int32_t> levels; // rows named a, b, c, ...
        const char* outline;
    } cases[] = {
        {{1, 2, 2, 1}, "CostItem:a(CostItem:b CostItem:c) CostItem:d"},
        {{1, 3, 2}, "CostItem:a(CostItem:b)"},
        {{1, 2, 3, 1, 2}, "CostItem:a(CostItem:b(CostItem:c)) CostItem:d(CostItem:e)"},
        // The row of level 1 finds no open element of its level; the one it
        // closed stays closed, so the next row starts at the table again.
        {{2, 1, 1}, "CostItem:a CostItem:c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outline);
        auto& rows = provider->Tables["GCHZ"];
        rows.clear();
        for (size_t i = 0; i < c.levels.size(); ++i)
            rows.push_back({{"Name", std::string(1, static_cast<char>('a' + i))}, {"Level", c.levels[i]}});
        const TXmlNode* table = At(Exported(), "CostTable");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Outline(table), c.outline);
    }
}

TEST_F(Export, ItemsCarryTheirAttributesInOrderWithConvertedNumbers) {
    test::WriteFile(dir / "KVBD.ini", "[set]\r\nFLSZ_ZY=1\r\n");
    const auto repeat = [](int n) {
        std::string s;
        while (n-- > 0)
            s += "水";
        return s;
    };
    // Two GBK bytes a character: the 100-byte field keeps 50 of 120.
    const std::string name120 = repeat(120), name50 = repeat(50);

    auto& t = provider->Tables;
    t["JBXX"] = {{{"OrdCode", "1"s}, {"Content", "某工程"s}, {"Variable", "JBXX_GCSX_GCMC"s}}};
    t["FLSZ"] = {{{"Code", "01"s}, {"MeasuresFee", 2.5}}};
    t["QTXM"] = {{{"Quantity", "约3项"s}, {"Level", 1}}};
    t["LXXM"] = {{{"Spe", "普工"s}, {"Total", 12.5}, {"Level", 2}}};
    t["GCHZ"] = {{{"Total", 1e-6}}};
    t["ZYCL"] = {{{"Code", "C001"s}, {"Name", name120}}};
    t["CJHZ"] = {{{"ResourceType", 3}, {"ResourceMark", true}}};
    t["JGCL"] = {{{"YSPrice", 310.5}, {"SupplyCondition", "工地"s}}};
    t["JGJX"] = {{{"Code", "J001"s}}};
    t["PHB"] = {{{"Grading", "二级配"s}}};
    t["JXTB"] = {{{"Total", 88.0}}};
    t["FDJ"] = {{{"Fomulas", "[1]*2"s}}};
    t["SDJ"] = {{{"Code", "W"s}}};
    t["DDJ"] = {{{"Code", "E"s}}};
    t["SSL"] = {{{"Ratio", 1.5}}};
    t["SSLGX"] = {{{"Fomulas", "[S]+[G]"s}}};

    const char* const materialNames = "OrdCode,Code,Name,Spe,Unit,Quantity,Price,LimitedPrice,MaterialsBC,TC,Remark";
    const char* const priceNames = "Code,Name,Unit,Fomulas,Total,Remark";
    const struct {
        const char* path;
        std::string names;
        TProbes probes;
    } cases[] = {
        {"BasicInforTable/BasicInforItem", "OrdCode,Name,Unit,Content,Remark,Variable",
         {{"Content", "某工程"}, {"Name", ""}}},
        {"RateSetBBTable/RateSetBBItem", "Code,Name,MeasuresFee,IndirectFee,ProfitFee,TaxesFee,Remark",
         {{"MeasuresFee", "2.5"}, {"IndirectFee", "0"}}},
        {"OtherProjectTable/OtherProjectsItem", "OrdCode,Name,Unit,Quantity,Price,Total,Remark,Variable,Level",
         {{"Quantity", "约3项"}, {"Price", "0"}, {"Level", "1"}}},
        {"SporadicWorkProjectTable/SporadicWorkProjectTitle",
         "OrdCode,Code,Name,Spe,Unit,Quantity,Price,Total,Remark,Variable,Level",
         {{"Spe", "普工"}, {"Total", "12.5"}, {"Level", "2"}}},
        {"CostTable/CostItem", "OrdCode,Name,Unit,Total,Remark,Variable,Level", {{"Total", "1E-6"}}},
        {"ResourceTable/PrimaryMaterialTable/PrimaryMaterialsItem", materialNames,
         {{"Name", name50}, {"Price", "0"}, {"Spe", ""}}},
        {"ResourceTable/ResourceSumTable/ResourceSumItem", materialNames + ",ResourceType,ResourceMark"s,
         {{"ResourceType", "3"}, {"ResourceMark", "-1"}, {"Quantity", "0"}}},
        {"ResourceTable/BiddingMaterialTable/BiddingMaterialsItem",
         "OrdCode,Code,Name,Spe,Unit,Quantity,SupplyPrice,YSPrice,SupplyCondition,TC,Remark",
         {{"YSPrice", "310.5"}, {"SupplyCondition", "工地"}, {"SupplyPrice", "0"}}},
        {"ResourceTable/BiddingMachineTable/BiddingMachineItem",
         "OrdCode,Code,Name,Spe,Unit,Quantity,Price,LimitedPrice,Remark", {{"LimitedPrice", "0"}}},
        {"ResourceTable/ConcreteTable/ConcreteList/ConcreteListItem",
         "OrdCode,Code,ConcreteStrength,CementStrength,Grading,WaterCementRatio,Cement,Sand,Pebble,Water,Admixture,"
         "Additive,Price,ConcreteBC,Remark",
         {{"Grading", "二级配"}, {"Cement", "0"}}},
        {"ResourceTable/ConstructionMachineryTable/ConstructionMachineryList/ConstructionMachineryListItem",
         "OrdCode,Code,Name,Spe,FirstKindCost,Labour,Gasoline,Diesel,Electricity,Wind,Water,Coal,Firewood,"
         "SecondKindCost,Total,MachineBC,Remark",
         {{"Total", "88"}, {"Labour", "0"}}},
        {"ResourceTable/EWWBBTable/WindPriceTable/WindPriceItem", priceNames, {{"Fomulas", "[1]*2"}, {"Total", "0"}}},
        {"ResourceTable/EWWBBTable/WaterPriceTable/WaterPriceItem", priceNames, {{"Code", "W"}}},
        {"ResourceTable/EWWBBTable/ElectrovalenceTable/ElectrovalenceItem", priceNames, {{"Code", "E"}}},
        {"ResourceTable/EWWBBTable/BallastPriceTable/BallastPriceItem",
         "Code,Name,Unit,Fomulas,Price,Ratio,Total,Remark", {{"Ratio", "1.5"}, {"Price", "0"}}},
        {"ResourceTable/EWWBBTable/BallastListTable/BallastListItem", "Code,Name,Fomulas,Price",
         {{"Fomulas", "[S]+[G]"}, {"Price", "0"}}},
    };
    const TKVFileRW& r = Exported();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TXmlNode* item = At(r, c.path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(AttributeNames(item), c.names);
        ExpectAttributes(item, c.probes);
    }
}

TEST_F(Export, FailuresAreLoggedAndLeaveNoFile) {
    const fs::path log = dir / kLogFileName;
    const struct {
        const char* label;
        fs::path target;
        bool logged;
    } cases[] = {
        {"target folder missing", dir / "missing" / "out.xml", true},
        {"blank target", " \t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log);
        EXPECT_FALSE(Run(c.target));
        EXPECT_FALSE(fs::exists(dir / "missing"));
        if (c.logged) {
            const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: Build: [^\r\n]+\r\n)");
            const std::string bytes = test::ReadFile(log);
            EXPECT_TRUE(std::regex_match(bytes, line)) << bytes;
        } else {
            EXPECT_FALSE(fs::exists(log));
        }
    }

    // A log that cannot be written replaces the error it was to record.
    EXPECT_THROW(TExport(provider, dir / "missing" / "out.xml", dir / "no log folder").Build(), EInOutError);
}

} // namespace
} // namespace kv::library
