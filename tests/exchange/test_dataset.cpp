// The data set that carries rows between the program and the interface
// library: typed fields, conversions on the way in and out, text cut to the
// field's GBK width, and errors for names the data set does not have.

#include "exchange/u_DataSet.h"

#include <gtest/gtest.h>

namespace kv::exchange {
namespace {

TDataSet BillFields() {
    TDataSet ds;
    ds.AddField("Handle", TFieldType::Integer);
    ds.AddField("Name", TFieldType::String, 6);
    ds.AddField("Quantity", TFieldType::Float);
    ds.AddField("Mainflag", TFieldType::Boolean);
    ds.AddField("Attr", TFieldType::Memo);
    return ds;
}

TEST(DataSet, ValuesAreConvertedToTheFieldType) {
    struct Case {
        const char* field;
        TFieldValue in;
        TFieldValue stored;
    };
    const Case cases[] = {
        {"Handle", 12.6, std::int32_t{13}},
        {"Handle", std::string(" 7 "), std::int32_t{7}},
        {"Quantity", std::int32_t{3}, 3.0},
        {"Quantity", std::string("1250.75"), 1250.75},
        {"Mainflag", std::string("True"), true},
        {"Mainflag", std::int32_t{0}, false},
        {"Attr", 0.1, std::string("0.1")},
        {"Attr", true, std::string("True")},
        // Six GBK bytes hold three Chinese characters; a fourth is cut, and
        // a character is never split.
        {"Name", std::string("土方开挖"), std::string("土方开")},
        {"Name", std::string("a土方开"), std::string("a土方")},
        {"Quantity", TFieldValue{}, TFieldValue{}},
    };
    for (const auto& c : cases) {
        TDataSet ds = BillFields();
        ds.Append();
        ds.SetField(c.field, c.in);
        ds.Post();
        EXPECT_EQ(ds.Value(c.field), c.stored) << c.field;
    }
}

TEST(DataSet, BadValuesAndUnknownNamesAreErrors) {
    TDataSet ds = BillFields();
    ds.Append();
    EXPECT_THROW(ds.SetField("Quantity", std::string("十二")), EDataSetError);
    EXPECT_THROW(ds.SetField("Handle", 1e12), EDataSetError);
    EXPECT_THROW(ds.SetField("Mainflag", std::string("yes")), EDataSetError);
    EXPECT_THROW(ds.SetField("quantity", 1.0), EDataSetError); // names match exactly
    ds.Post();
    EXPECT_THROW(ds.AsString("Nope"), EDataSetError);
    EXPECT_THROW(ds.SetField("Handle", 1), EDataSetError); // not appending
    EXPECT_THROW(ds.AddField("Name", TFieldType::String, 10), EDataSetError);
}

TEST(DataSet, ReadingWalksRowsAndLocates) {
    TDataSet ds = BillFields();
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        ds.SetField("Handle", i);
        ds.SetField("Name", "清单" + std::to_string(i));
        ds.Post();
    }
    std::vector<int> handles;
    for (ds.First(); !ds.Eof(); ds.Next())
        handles.push_back(ds.AsInteger("Handle"));
    EXPECT_EQ(handles, (std::vector<int>{1, 2, 3}));

    ASSERT_TRUE(ds.Locate("Name", "清单2"));
    EXPECT_EQ(ds.AsInteger("Handle"), 2);
    EXPECT_FALSE(ds.Locate("Name", "清单9"));
    EXPECT_EQ(ds.AsInteger("Handle"), 2);
    EXPECT_TRUE(ds.IsNull("Quantity"));
    EXPECT_EQ(ds.AsFloat("Quantity"), 0.0);
    EXPECT_EQ(ds.AsString("Quantity"), "");
}

} // namespace
} // namespace kv::exchange
