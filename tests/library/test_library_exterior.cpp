// Reading the imported tables through the import object: rows in Handle
// order under their parent, RECID left alone, a field without a column
// refused, and the database file gone with the last reference.

#include "library/u_XMLExterior.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace kv::library {
namespace {

using exchange::TDataSet;
using exchange::TFieldType;

class ImportObject : public ::testing::Test {
protected:
    void SetUp() override {
        TDataBaseFile db(file);
        db.CreateSchema();
        db.InsertRecord("JBXX", {"Handle", "PHandle", "Name", "Content"}, {1, 0, "工程名称", "青龙河水库除险加固工程"});
        db.InsertRecord("JBXX", {"Handle", "PHandle", "Name"}, {2, 0, "建设单位"});
        db.InsertRecord("JZBF", {"Handle", "PHandle", "Name", "Quantity"}, {3, 0, "土方开挖", 12500.0});
        db.InsertRecord("JZBF_DEHL", {"Handle", "PHandle", "Name", "Price"}, {4, 3, "人工", 8.9});
        db.InsertRecord("JZBF", {"Handle", "PHandle", "Name"}, {5, 0, "混凝土浇筑"});
        exterior = exchange::TIntf<exchange::I_Exterior>(new TXMLExterior(file));
    }

    test::TTempDir dir;
    std::filesystem::path file = dir / kIntermediateFileName;
    exchange::TIntf<exchange::I_Exterior> exterior;
};

TEST_F(ImportObject, RowsComeInHandleOrderUnderTheirParent) {
    TDataSet bill;
    bill.AddField("RecId", TFieldType::Integer);
    bill.AddField("Handle", TFieldType::Integer);
    bill.AddField("Name", TFieldType::String, 255);
    bill.AddField("Quantity", TFieldType::Float);
    ASSERT_EQ(exterior->GetJZBF(0, bill), 0) << exterior->LastError();
    ASSERT_EQ(bill.RecordCount(), 2);
    bill.First();
    EXPECT_EQ(bill.AsString("Name"), "土方开挖");
    EXPECT_EQ(bill.AsFloat("Quantity"), 12500.0);
    EXPECT_TRUE(bill.IsNull("RecId"));
    bill.Next();
    EXPECT_EQ(bill.AsInteger("Handle"), 5);
    EXPECT_TRUE(bill.IsNull("Quantity"));

    TDataSet norm;
    norm.AddField("Price", TFieldType::Float);
    ASSERT_EQ(exterior->GetJZBF_DEHL(3, norm), 0);
    ASSERT_EQ(norm.RecordCount(), 1);
    EXPECT_EQ(norm.AsFloat("Price"), 8.9);
    ASSERT_EQ(exterior->GetJZBF_DEHL(5, norm), 0);
    EXPECT_EQ(norm.RecordCount(), 1);

    // Basic information ignores the parent.
    TDataSet info;
    info.AddField("Content", TFieldType::String, 255);
    ASSERT_EQ(exterior->GetJBXX(77, info), 0);
    EXPECT_EQ(info.RecordCount(), 2);
}

TEST_F(ImportObject, AFieldWithoutAColumnFailsTheCall) {
    TDataSet ds;
    ds.AddField("Name", TFieldType::String, 255);
    ds.AddField("NoSuchColumn", TFieldType::Float);
    EXPECT_EQ(exterior->GetJZBF(0, ds), -1);
    EXPECT_NE(std::string(exterior->LastError()).find("NoSuchColumn"), std::string::npos);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(ImportObject, TheLastReleaseDeletesTheDatabase) {
    ASSERT_TRUE(std::filesystem::exists(file));
    auto second = exterior;
    exterior.reset();
    EXPECT_TRUE(std::filesystem::exists(file));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace kv::library
