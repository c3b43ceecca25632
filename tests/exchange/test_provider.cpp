// The provider over a sub-project: every table copied by its exchange field
// names, the crossed material and machine costs, the limits sent again as
// control prices, failed fields counted without losing the rest of the row.

#include "exchange/u_ExchangeFields.h"
#include "exchange/u_kvDataProvider.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using exchange::TDataSet;

class Provider : public ::testing::Test {
protected:
    test::TTempDir dir;
    TKVDataBase db{dir / "sub.dat"};
    exchange::TIntf<TDataProvider> provider{new TDataProvider(db, "", {"青龙河水库除险加固工程", "2018", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"})};
};

TEST_F(Provider, BillRowsTravelUnderTheirExchangeNames) {
    const int i = db.JZGC.Add();
    TDataItem& row = *db.JZGC.Item(i);
    row.Set("Name", std::string("一般土方开挖"));
    row.Set("Type", std::string("8"));
    row.Set("材料费", 4.5);  // exchanged as Machine
    row.Set("机械费", 30.25); // exchanged as Material
    row.Set("建安单价上限", 40.0);
    row.Set("Mainflag", true);
    TDataSet ds;
    ds.AddFields(exchange::fields::BillJZBF);
    EXPECT_EQ(provider->GetJZBF(0, &ds), exchange::kProviderOk);
    ASSERT_EQ(ds.RecordCount(), 1);
    ds.First();
    EXPECT_EQ(ds.AsInteger("Handle"), 1);
    EXPECT_EQ(ds.AsString("Name"), "一般土方开挖");
    EXPECT_EQ(ds.AsFloat("Machine"), 4.5);
    EXPECT_EQ(ds.AsFloat("Material"), 30.25);
    EXPECT_EQ(ds.AsFloat("BRate"), 40.0);
    EXPECT_EQ(ds.AsString("Mainflag"), "True");
    EXPECT_EQ(ds.AsString("UID").size(), 38u);
    // A number the user never entered travels as the empty-number mark.
    EXPECT_EQ(ds.AsFloat("Rate"), -2147483648.0);
}

TEST_F(Provider, AFailedFieldCountsButTheRowAndTheOtherFieldsStay) {
    for (const char* type : {"材料", "2"}) {
        const int i = db.CJHZ.Add();
        db.CJHZ.Item(i)->Set("ResourceType", std::string(type));
        db.CJHZ.Item(i)->Set("ResourceMark", true);
        db.CJHZ.Item(i)->Set("Name", std::string("水泥"));
    }
    TDataSet ds;
    ds.AddFields(exchange::fields::CJHZ);
    EXPECT_EQ(provider->GetCJHZ(0, &ds), exchange::kProviderRowFailed);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_TRUE(ds.IsNull("ResourceType"));
    EXPECT_TRUE(ds.AsBoolean("ResourceMark"));
    EXPECT_EQ(ds.AsString("Name"), "水泥");
    ds.Next();
    EXPECT_EQ(ds.AsInteger("ResourceType"), 2);

    TDataSet empty;
    empty.AddFields(exchange::fields::ZYCL);
    EXPECT_EQ(provider->GetZYCL(0, &empty), exchange::kProviderOk);
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(provider->GetZYCL(0, nullptr), exchange::kProviderNoDataSet);
}

TEST_F(Provider, AttributesEndWithBasisAndGuid) {
    TDataSet ds;
    ds.AddFields(exchange::fields::Attributes);
    EXPECT_EQ(provider->GetAttributes(&ds), exchange::kProviderOk);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.AsInteger("Handle"), 1);
    EXPECT_EQ(ds.AsString("Variable"), "Basis");
    EXPECT_EQ(ds.AsString("Content"), "2018");
    ds.Next();
    EXPECT_EQ(ds.AsInteger("Handle"), 1);
    EXPECT_EQ(ds.AsString("Variable"), "Guid");
    EXPECT_EQ(ds.AsString("Content"), "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

    exchange::TProjInfo info;
    const int i = db.JBXX.Add();
    db.JBXX.Item(i)->Set("Variable", std::string("JBXX_GCSX_HTBH"));
    db.JBXX.Item(i)->Set("Content", std::string("SL-2026-017"));
    EXPECT_EQ(provider->GetProjInfo(info), 0);
    EXPECT_EQ(info.ContractNo, "SL-2026-017");
    EXPECT_EQ(info.Name, "青龙河水库除险加固工程");
    EXPECT_EQ(info.Basis, "2018");
}

} // namespace
} // namespace kv
