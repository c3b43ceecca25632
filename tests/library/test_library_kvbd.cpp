// The interface library as the program uses it: loaded by name from the
// program folder, importing through Exterior and exporting through ExportL.
// A project exported and imported back gives its rows again.

#include "exchange/u_ExchangeFields.h"
#include "memory_provider.h"
#include "platform/DynLib.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace kv::library {
namespace {

namespace fs = std::filesystem;
using namespace exchange;
using test::TMemoryRow;

const char* kGuid = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";

class TPush final : public TInterfaced<IDataPush> {
public:
    explicit TPush(test::TMemoryProvider* provider) : provider_(provider) {}
    std::int32_t GetProvider(IDataProvider** out) override {
        ++calls;
        *out = provider_.get();
        (*out)->AddRef();
        return 0;
    }
    int calls = 0;

private:
    TIntf<test::TMemoryProvider> provider_;
};

std::string S(const char* text) { return text; }

// A small priced sub-project.
void FillProject(test::TMemoryProvider& p) {
    p.Tables["Attributes"] = {{{"Content", S("SL-2026-017")}, {"Variable", S("JBXX_GCSX_HTBH")}},
                              {{"Content", S("青龙河水库除险加固工程")}, {"Variable", S("JBXX_GCSX_GCMC")}},
                              {{"Content", S("水利工程工程量清单计价规范")}, {"Variable", S("Basis")}},
                              {{"Content", S(kGuid)}, {"Variable", S("Guid")}}};
    p.Tables["JBXX"] = {
        {{"UID", S("{00000000-0000-0000-0000-00000000000A}")}, {"OrdCode", S("1")}, {"Name", S("投标人")},
         {"Content", S("江西水利建设有限公司")}, {"Variable", S("JBXX_TB_TBR")}},
        {{"UID", S("{00000000-0000-0000-0000-00000000000B}")}, {"OrdCode", S("2")}, {"Name", S("工程名称")},
         {"Content", S("青龙河水库除险加固工程")}, {"Variable", S("JBXX_GCSX_GCMC")}}};
    const auto bill = [](const char* uid, const char* type, const char* code, const char* name, TFieldValue quantity,
                         TFieldValue rate, const char* variable) {
        TMemoryRow row{{"UID", S(uid)},   {"Type", S(type)},     {"Code", S(code)},         {"Name", S(name)},
                       {"Unit", S("m3")}, {"Quantity", quantity}, {"Variable", S(variable)}, {"Attr", S("部位：坝体")},
                       {"Fomulas", S("L*B*H")}, {"Mainflag", S("False")}};
        // Titles carry no prices and no main flag in the file.
        if (std::stoi(type) > 6)
            row.insert(row.end(), {{"Rate", rate},
                                   {"Labor", 2.5},
                                   {"Machine", 30.25},
                                   {"Material", 4.0},
                                   {"Mainflag", S("True")},
                                   {"ArchitecturePriceUpper", 40.0}});
        return row;
    };
    p.Tables["JZBF"] = {
        bill("{00000000-0000-0000-0000-000000000001}", "1", "", "建筑工程", std::monostate{}, std::monostate{},
             "JZBF"),
        bill("{00000000-0000-0000-0000-000000000002}", "2", "500101", "土方开挖工程", std::monostate{},
             std::monostate{}, "JZ1"),
        bill("{00000000-0000-0000-0000-000000000003}", "8", "500101002001", "一般土方开挖", 12500.0, 12.38, "QD1"),
        bill("{00000000-0000-0000-0000-000000000004}", "10", "10365", "1m3挖掘机挖土", 125.0, 1238.0, "DE1"),
        bill("{00000000-0000-0000-0000-000000000005}", "8", "500103001001", "土方填筑", 0.5, 1e-6, "QD2")};
    p.Tables["CSXM"] = {
        bill("{00000000-0000-0000-0000-000000000006}", "1", "", "措施项目", std::monostate{}, std::monostate{},
             "LSBF"),
        bill("{00000000-0000-0000-0000-000000000007}", "9", "", "施工导流", 1.0, 350000.0, "CS1")};
    p.Tables["QTXM"] = {
        {{"UID", S("{00000000-0000-0000-0000-000000000010}")}, {"OrdCode", S("1")}, {"Name", S("暂列金额")},
         {"Quantity", S("1项")}, {"Price", 50000.0}, {"Total", 50000.0}, {"Variable", S("QT1")}, {"Level", 1}},
        {{"UID", S("{00000000-0000-0000-0000-000000000011}")}, {"OrdCode", S("1.1")}, {"Name", S("设计变更")},
         {"Price", 20000.0}, {"Total", 20000.0}, {"Variable", S("QT11")}, {"Level", 2}}};
    p.Tables["GCHZ"] = {
        {{"UID", S("{00000000-0000-0000-0000-000000000012}")}, {"Name", S("合计")}, {"Total", 14021136.62},
         {"Variable", S("YSST_GCHZ_HJ")}, {"Level", 1}}};
    p.Tables["ZYCL"] = {{{"UID", S("{00000000-0000-0000-0000-000000000020}")}, {"OrdCode", S("1")},
                         {"Code", S("C001")}, {"Name", S("水泥")}, {"Spe", S("P.O42.5")}, {"Unit", S("t")},
                         {"Quantity", 320.5}, {"Price", 480.0}, {"LimitedPrice", 500.0}}};
    p.Tables["CJHZ"] = {{{"OrdCode", S("1")}, {"Code", S("C001")}, {"Name", S("水泥")}, {"Unit", S("t")},
                         {"Quantity", 320.5}, {"Price", 480.0}, {"ResourceType", 2}, {"ResourceMark", true}}};
    p.Tables["JGCL"] = {{{"UID", S("{00000000-0000-0000-0000-000000000021}")}, {"OrdCode", S("1")},
                         {"Code", S("G01")}, {"Name", S("钢筋")}, {"Quantity", 85.0}, {"SupplyPrice", 4200.0},
                         {"YSPrice", 4260.0}, {"SupplyCondition", S("工地仓库")}}};
    p.Tables["JGJX"] = {{{"UID", S("{00000000-0000-0000-0000-000000000022}")}, {"OrdCode", S("1")},
                         {"Code", S("J01")}, {"Name", S("塔式起重机")}, {"Quantity", 120.0}, {"Price", 860.0}}};
    p.Tables["PHB"] = {{{"OrdCode", S("1")}, {"Code", S("P01")}, {"ConcreteStrength", S("C25")}, {"Cement", 289.0},
                        {"Sand", 0.49}, {"Price", 286.4}}};
    p.Tables["JXTB"] = {{{"OrdCode", S("1")}, {"Code", S("J1001")}, {"Name", S("单斗挖掘机")},
                         {"FirstKindCost", 120.5}, {"Diesel", 14.9}, {"Total", 812.4}}};
    p.Tables["SDJ"] = {{{"Code", S("1")}, {"Name", S("施工用水")}, {"Unit", S("m3")}, {"Fomulas", S("A+B")},
                        {"Total", 0.85}}};
    p.Tables["SSL"] = {{{"Code", S("1")}, {"Name", S("砂")}, {"Unit", S("m3")}, {"Price", 60.0}, {"Ratio", 1.05},
                        {"Total", 63.0}}};
    p.Tables["SSLGX"] = {{{"Code", S("1")}, {"Name", S("筛分")}, {"Fomulas", S("A*1.05")}, {"Price", 12.0}}};
}

class Kvbd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        lib = platform::TDynLib::Load(fs::path(KVBD_TEST_PROGRAM_DIR) / platform::LibraryFileName("KVBD"), &error);
        ASSERT_TRUE(lib) << error;
        exterior = lib->Function<TExteriorFn>(kExteriorName);
        exportL = lib->Function<TExportLFn>(kExportLName);
        ASSERT_TRUE(exterior && exportL);
        FillProject(*project);
    }

    TIntf<I_Exterior> Import(const fs::path& file, const char* guid, bool tender, TExteriorResult& result) {
        I_Exterior* raw = nullptr;
        exterior(kContractVersion, &raw, push.get(), file.c_str(), "规范", guid, tender, &result);
        TIntf<I_Exterior> out(raw);
        if (raw)
            raw->Release(); // the export handed over one reference
        return out;
    }

    test::TTempDir dir;
    test::THomeGuard home{dir.path()};
    std::unique_ptr<platform::TDynLib> lib;
    TExteriorFn exterior = nullptr;
    TExportLFn exportL = nullptr;
    test::TMemoryProvider* project = new test::TMemoryProvider;
    TIntf<TPush> push{new TPush(project)};
};

// Rows as texts, one per field of `fields`.
std::vector<std::vector<std::string>> Texts(TDataSet& ds, const std::vector<std::string>& fields) {
    std::vector<std::vector<std::string>> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        out.emplace_back();
        for (const auto& f : fields)
            out.back().push_back(ds.AsString(f));
    }
    return out;
}

TEST_F(Kvbd, ExportedProjectImportsBackToTheSameRows) {
    const fs::path file = dir / "第一标段.XML";
    TExteriorResult result;
    exportL(kContractVersion, push.get(), file.c_str(), &result);
    ASSERT_EQ(result.Status, TExteriorStatus::Ok) << result.Message;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(test::ReadFile(file).rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u);

    auto imported = Import(file, kGuid, false, result);
    ASSERT_EQ(result.Status, TExteriorStatus::Ok) << result.Message;
    ASSERT_TRUE(imported);
    EXPECT_EQ(push->calls, 2); // one provider for each call
    EXPECT_TRUE(fs::exists(dir / "IOTemp.db"));

    using Op = std::int32_t (I_Exterior::*)(std::int32_t, TDataSet&);
    using Ask = std::int32_t (IDataProvider::*)(std::int32_t, TDataSet*);
    struct Case {
        const char* table;
        Ask ask;
        Op op;
        std::string_view fields;
        std::vector<std::string> compared;
    } cases[] = {
        {"JZBF", &IDataProvider::GetJZBF, &I_Exterior::GetJZBF, fields::BillJZBF,
         {"UID", "Type", "Code", "Name", "Attr", "Unit", "Fomulas", "Quantity", "Rate", "Labor", "Machine",
          "Material", "Mainflag", "Variable", "ArchitecturePriceUpper"}},
        {"CSXM", &IDataProvider::GetCSXM, &I_Exterior::GetCSXM, fields::Bill, {"UID", "Type", "Name", "Rate"}},
        {"JBXX", &IDataProvider::GetJBXX, &I_Exterior::GetJBXX, fields::JBXX,
         {"UID", "OrdCode", "Name", "Content", "Variable"}},
        {"QTXM", &IDataProvider::GetQTXM, &I_Exterior::GetQTXM, fields::QTXM,
         {"UID", "OrdCode", "Name", "Quantity", "Price", "Variable"}},
        {"ZYCL", &IDataProvider::GetZYCL, &I_Exterior::GetZYCL, fields::ZYCL,
         {"UID", "OrdCode", "Code", "Name", "Spe", "Unit", "Quantity", "Price", "LimitedPrice"}},
        {"CJHZ", &IDataProvider::GetCJHZ, &I_Exterior::GetCJHZ, fields::CJHZ,
         {"Code", "Name", "Quantity", "Price", "ResourceType", "ResourceMark"}},
        {"JGCL", &IDataProvider::GetJGCL, &I_Exterior::GetJGCL, fields::JGCL,
         {"UID", "Code", "Name", "Quantity", "SupplyPrice", "YSPrice", "SupplyCondition"}},
        {"JGJX", &IDataProvider::GetJGJX, &I_Exterior::GetJGJX, fields::JGJX, {"UID", "Name", "Quantity", "Price"}},
        {"PHB", &IDataProvider::GetPHB, &I_Exterior::GetPHB, fields::PHB,
         {"Code", "ConcreteStrength", "Cement", "Sand", "Price"}},
        {"JXTB", &IDataProvider::GetJXTB, &I_Exterior::GetJXTB, fields::JXTB,
         {"Code", "Name", "FirstKindCost", "Diesel", "Total"}},
        {"SDJ", &IDataProvider::GetSDJ, &I_Exterior::GetSDJ, fields::FSD, {"Code", "Name", "Fomulas", "Total"}},
        {"SSL", &IDataProvider::GetSSL, &I_Exterior::GetSSL, fields::SSL, {"Code", "Name", "Price", "Ratio", "Total"}},
        {"SSLGX", &IDataProvider::GetSSLGX, &I_Exterior::GetSSLGX, fields::SSLGX, {"Code", "Name", "Fomulas", "Price"}},
    };
    for (const auto& c : cases) {
        TDataSet before, after;
        before.AddFields(c.fields);
        (project->*c.ask)(0, &before);
        // What comes back has the intermediate table's columns.
        std::string columns;
        for (const auto& f : c.compared)
            columns += (columns.empty() ? "" : ",") + f + (f == "UID" ? ":t38" : ":m");
        after.AddFields(columns);
        ASSERT_EQ((imported.get()->*c.op)(0, after), 0) << c.table << imported->LastError();
        const auto expected = Texts(before, c.compared);
        auto got = Texts(after, c.compared);
        if (std::string(c.table) == "JBXX") { // then the basis and the bill code
            ASSERT_EQ(got.size(), expected.size() + 2) << c.table;
            EXPECT_EQ(got[2][4], "Basis");
            EXPECT_EQ(got[3][3], kGuid);
            got.resize(expected.size());
        }
        EXPECT_EQ(got, expected) << c.table;
    }

    // The level column comes back as iLevel.
    TDataSet levels;
    levels.AddFields("iLevel:i");
    imported->GetQTXM(0, levels);
    EXPECT_EQ(Texts(levels, {"iLevel"}), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

    imported.reset();
    EXPECT_FALSE(fs::exists(dir / "IOTemp.db"));
}

TEST_F(Kvbd, RefusalsAndFailuresComeBackAsResultsAndLeaveNoDatabase) {
    const fs::path file = dir / "priced.xml";
    TExteriorResult result;
    exportL(kContractVersion, push.get(), file.c_str(), &result);
    ASSERT_EQ(result.Status, TExteriorStatus::Ok);

    const struct {
        fs::path file;
        const char* guid;
        bool tender;
        TExteriorStatus status;
        std::string message;
    } cases[] = {
        {file, "{00000000-0000-0000-0000-000000000000}", false, TExteriorStatus::Refused,
         "组价文件与招标清单不符，无法导入。"},
        {file, "{00000000-0000-0000-0000-000000000000}", true, TExteriorStatus::Ok, ""},
        {dir / "missing.xml", kGuid, false, TExteriorStatus::Failed, ""},
    };
    for (const auto& c : cases) {
        auto imported = Import(c.file, c.guid, c.tender, result);
        EXPECT_EQ(result.Status, c.status) << c.file << " " << result.Message;
        EXPECT_EQ(bool(imported), c.status == TExteriorStatus::Ok);
        if (!c.message.empty())
            EXPECT_EQ(result.Message, c.message);
        imported.reset();
        EXPECT_FALSE(fs::exists(dir / "IOTemp.db")) << c.file;
    }

    // A library of another contract refuses to run.
    I_Exterior* raw = nullptr;
    exterior(kContractVersion + 1, &raw, push.get(), file.c_str(), "", kGuid, false, &result);
    EXPECT_EQ(result.Status, TExteriorStatus::Failed);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(Kvbd, ExportIntoAMissingFolderIsLoggedAndReported) {
    const fs::path file = dir / "没有的文件夹" / "a.XML";
    TExteriorResult result;
    exportL(kContractVersion, push.get(), file.c_str(), &result);
    EXPECT_EQ(result.Status, TExteriorStatus::Failed);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(test::ReadFile(dir / "KVBDLog.txt").find(": Build: "), std::string::npos);
}

} // namespace
} // namespace kv::library
