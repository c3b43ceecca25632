// Rows, tables and their defaults.

#include "store/uKVData.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

std::int32_t IntAt(const TDataItem& item, std::size_t off) {
    std::int32_t v;
    std::memcpy(&v, item.Data() + off, 4);
    return v;
}

double NumAt(const TDataItem& item, std::size_t off) {
    double v;
    std::memcpy(&v, item.Data() + off, 8);
    return v;
}

TEST(Layouts, FieldsLieInsideTheRecordAndDoNotOverlap) {
    for (int id = 0; id <= static_cast<int>(TLayoutId::QTZYXM); ++id) {
        const TRecordDef& def = RecordDef(static_cast<TLayoutId>(id));
        std::vector<bool> used(def.size, false);
        std::set<std::string_view> keys;
        for (const TFieldDef& f : def.fields) {
            std::size_t width = 0;
            switch (f.type) {
            case TFieldType::Guid: width = 16; break;
            case TFieldType::Int: width = 4; break;
            case TFieldType::Float: width = 8; EXPECT_EQ(f.offset % 8, 0) << def.name; break;
            case TFieldType::Bool: width = 1; break;
            case TFieldType::SText: width = f.capacity + 1u; break;
            case TFieldType::ZText: width = f.capacity; break;
            }
            ASSERT_LE(f.offset + width, def.size) << def.name << " " << f.Key();
            for (std::size_t b = f.offset; b < f.offset + width; ++b) {
                EXPECT_FALSE(used[b]) << def.name << " " << f.Key();
                used[b] = true;
            }
            if (!f.Internal()) {
                EXPECT_TRUE(keys.insert(f.Key()).second) << def.name << " duplicate " << f.Key();
            }
        }
    }
}

TEST(Catalogue, CodesSizesAndModuleCodes) {
    struct Case {
        const char* code;
        std::size_t size;
        const char* module;
    } cases[] = {{"JBXX", 1120, "JBXX"},  {"FLSZ", 664, "FLSZ"},   {"GCHZ", 1152, "GCHZ"},
                 {"LXXM", 1152, "LXGZ"},  {"JZGC", 5536, "JZBF"},  {"CSXM", 5536, "LSBF"},
                 {"CJHZ", 1024, "RCJHZ"}, {"PHB", 560, "HNTSJPHB"}, {"PHBCL", 88, ""},
                 {"JXTB", 1008, "SGJXTB"}, {"JXTBCL", 80, ""},     {"SDJ", 848, ""},
                 {"SSL", 864, ""},        {"SSLGX", 2368, ""},    {"QTZYXM", 772, ""}};
    for (const auto& c : cases) {
        const TTableDef* t = FindTable(c.code);
        ASSERT_TRUE(t) << c.code;
        EXPECT_EQ(RecordDef(t->layout).size, c.size) << c.code;
        EXPECT_STREQ(t->moduleCode, c.module);
        if (*c.module) {
            EXPECT_EQ(FindTable(c.module), t);
        }
    }
    EXPECT_EQ(TableCatalogue().size(), 23u);
    EXPECT_EQ(FindTable("NOPE"), nullptr);
}

TEST(NewItem, DefaultsAndFreshUid) {
    TFBFXDataList bills;
    auto a = bills.NewItem(), b = bills.NewItem();
    EXPECT_NE(std::memcmp(a->Data(), b->Data(), 16), 0);
    EXPECT_EQ(IntAt(*a, 16), EmptyNumber);
    for (std::size_t off = 4480; off <= 4608; off += 8)
        EXPECT_EQ(NumAt(*a, off), EmptyNumberF) << off;
    for (std::size_t off = 5496; off <= 5528; off += 8)
        EXPECT_EQ(NumAt(*a, off), EmptyNumberF) << off;
    EXPECT_EQ(IntAt(*a, 5232), EmptyNumber);
    EXPECT_EQ(IntAt(*a, 5236), EmptyNumber);
    EXPECT_EQ(static_cast<TFBFXDataItem*>(a.get())->FeeLines.Count(), 0);

    TOOUnitDataList oo;
    auto o = oo.NewItem();
    EXPECT_EQ(NumAt(*o, 328), EmptyNumberF);
    EXPECT_EQ(NumAt(*o, 880), EmptyNumberF);
    EXPECT_EQ(IntAt(*o, 1144), 0); // Level
    EXPECT_EQ(std::get<std::string>(o->Get("数量")), "");

    TConstructDataList jx;
    auto j = jx.NewItem();
    EXPECT_EQ(NumAt(*j, 616), EmptyNumberF);
    EXPECT_EQ(NumAt(*j, 704), EmptyNumberF);
    EXPECT_EQ(NumAt(*j, 968), EmptyNumberF);
    EXPECT_EQ(NumAt(*j, 976), 0.0); // 折旧费 is not initialised

    TQTZYXMDataList q;
    auto z = q.NewItem();
    EXPECT_EQ(std::vector<std::uint8_t>(z->Data(), z->Data() + 772), std::vector<std::uint8_t>(772, 0));
}

TEST(Fields, TextIsCutToCapacityWithoutSplittingCharacters) {
    TJBXXDataList list;
    list.Add();
    TDataItem& row = *list.Item(0);
    const std::string k255(255, 'K');
    row.Set("引用号", k255);
    EXPECT_EQ(std::get<std::string>(row.Get("Variable")), k255);
    row.Set("引用号", k255 + "X");
    EXPECT_EQ(std::get<std::string>(row.Get("引用号")), k255);
    // 128 Chinese characters are 256 GBK bytes: 127 fit into S[255].
    std::string chinese;
    for (int i = 0; i < 128; ++i)
        chinese += "工";
    row.Set("内容", chinese);
    EXPECT_EQ(std::get<std::string>(row.Get("内容")), chinese.substr(0, 127 * 3));
    EXPECT_EQ(row.Data()[328], 254); // length byte

    TFBFXDataList bills;
    bills.Add();
    std::string longName(3000, 'n');
    bills.Item(0)->Set("项目名称", longName);
    EXPECT_EQ(std::get<std::string>(bills.Item(0)->Get("Name")).size(), 2047u);
    EXPECT_EQ(bills.Item(0)->Data()[103 + 2047], 0);
}

TEST(Fields, NumbersBooleansAndRefusals) {
    TFBFXDataList bills;
    bills.Add();
    TDataItem& row = *bills.Item(0);
    row.Set("数量", 12.5);
    row.Set("Rate", std::string("3.25"));
    row.Set("主要清单", true);
    row.Set("DEID", 7.0);
    EXPECT_EQ(std::get<double>(row.Get("Quantity")), 12.5);
    EXPECT_EQ(std::get<double>(row.Get("建安单价")), 3.25);
    EXPECT_TRUE(std::get<bool>(row.Get("Mainflag")));
    EXPECT_EQ(std::get<std::int32_t>(row.Get("定额ID")), 7);
    // 材料费 travels under the exchange name Machine, 机械费 under Material.
    row.Set("Machine", 1.0);
    EXPECT_EQ(reinterpret_cast<TFBFXRecord*>(row.Data())->MaterialCost, 1.0);
    EXPECT_THROW(row.Set("数量", std::string("abc")), std::invalid_argument);
    EXPECT_THROW(row.Set("定额ID", 1.5), std::invalid_argument);
    EXPECT_THROW(row.Set("没有的字段", 1.0), std::invalid_argument);
}

TEST(Lists, AddInsertDeleteIndexAndAssignKeepsUids) {
    TJBXXDataList list;
    list.Add();
    list.Add();
    EXPECT_EQ(list.Insert(1), 1);
    EXPECT_EQ(list.Count(), 3);
    TDataItem* middle = list.Item(1);
    EXPECT_EQ(list.IndexOf(middle), 1);
    EXPECT_EQ(list.IndexOfData(middle->Data()), 1);
    EXPECT_EQ(middle->Index(), 1);
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(middle), 0);
    EXPECT_EQ(list.IndexOfData(nullptr), -1);
    EXPECT_THROW(list.Delete(5), std::out_of_range);

    TFBFXDataList bills, copy;
    bills.Add();
    bills.Items(0)->FeeLines.Add();
    bills.Items(0)->Set("项目名称", std::string("土方开挖"));
    copy.Assign(bills);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(std::memcmp(copy.Item(0)->Data(), bills.Item(0)->Data(), 5536), 0);
    EXPECT_EQ(copy.Items(0)->FeeLines.Count(), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace kv
