// Uniting an interface file with the project: the checks that refuse a file
// of another bill or region, and the basic-information and rate rows.

#include "library/u_XMLExterior.h"
#include "library/u_XMLUnionData.h"
#include "test_util.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kv::library
