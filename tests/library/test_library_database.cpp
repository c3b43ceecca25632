// The intermediate database of an import: schema, row numbering, values
// going in and coming back unchanged, and the rows the database refuses.

#include "library/u_DataBaseFile.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::library {
namespace {

class IntermediateDb : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TDataBaseFile>(dir / kIntermediateFileName);
        db->Log = [this](std::string_view line) { log.emplace_back(line); };
        db->CreateSchema();
    }

    // Reads one column of a table in Handle order.
    std::vector<TDbValue> ColumnOf(const std::string& table, const std::string& column,
                                   std::optional<std::int32_t> parent = std::nullopt) {
        std::vector<TDbValue> out;
        auto q = db->OpenTable(table, parent);
        const int at = q->ColumnIndex(column);
        EXPECT_GE(at, 0) << column;
        while (q->Next())
            out.push_back(q->Value(at));
        return out;
    }

    test::TTempDir dir;
    std::unique_ptr<TDataBaseFile> db;
    std::vector<std::string> log;
};

TEST_F(IntermediateDb, SchemaCreatesEveryTableAndIndexWithoutErrors) {
    db->CreateIndexes();
    db->CreateIndexes(); // a second time is no error
    EXPECT_TRUE(log.empty()) << log.front();
    for (const auto& t : IntermediateTables()) {
        auto q = db->OpenTable(t.name);
        EXPECT_EQ(q->ColumnCount(), static_cast<int>(t.columns.size()) + 3) << t.name;
        EXPECT_EQ(q->ColumnName(0), "Handle");
        EXPECT_FALSE(q->Next()) << t.name;
    }
    EXPECT_EQ(FindIntermediateTable("JZBF")->columns.size(), 38u);
    EXPECT_EQ(FindIntermediateTable("JXTB")->columns.size(), 21u);
    EXPECT_THROW(db->OpenTable("NoSuchTable"), EDataBaseError);
}

TEST_F(IntermediateDb, HandlesFollowInsertionAcrossTablesAndNormRowsCarryTheirParent) {
    // Two basic-information rows, then a bill row with one norm content,
    // then a second bill row.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(db->InsertRecord("JBXX", {"Handle", "PHandle", "Name"}, {db->NextHandle(), 0, "工程名称"}));
    const std::int32_t bill = db->NextHandle();
    ASSERT_TRUE(db->InsertRecord("JZBF", {"Handle", "PHandle", "Name"}, {bill, 0, "土方开挖"}));
    ASSERT_TRUE(db->InsertRecord("JZBF_DEHL", {"Handle", "PHandle", "Name"}, {db->NextHandle(), bill, "人工"}));
    ASSERT_TRUE(db->InsertRecord("JZBF", {"Handle", "PHandle", "Name"}, {db->NextHandle(), 0, "混凝土浇筑"}));

    EXPECT_EQ(bill, 3);
    EXPECT_EQ(ColumnOf("JZBF", "Handle"), (std::vector<TDbValue>{std::int64_t{3}, std::int64_t{5}}));
    EXPECT_EQ(ColumnOf("JZBF", "name"), (std::vector<TDbValue>{std::string("土方开挖"), std::string("混凝土浇筑")}));
    EXPECT_EQ(ColumnOf("JZBF_DEHL", "Handle", bill), (std::vector<TDbValue>{std::int64_t{4}}));
    EXPECT_TRUE(ColumnOf("JZBF_DEHL", "Handle", 5).empty());
    EXPECT_EQ(ColumnOf("JBXX", "Handle", 0).size(), 2u);
}

TEST_F(IntermediateDb, ValuesComeBackUnchanged) {
    const std::string quoted = "O'Brien's \"quote\"'); DROP TABLE JBXX; --";
    ASSERT_TRUE(db->InsertRecord(
        "CJHZ", {"Handle", "PHandle", "UID", "Name", "Price", "Quantity", "ResourceType", "ResourceMark"},
        {1, 0, "{c65fe447-722b-4089-b503-1e1403a05ffa}", quoted, 12.5, TDbValue{}, 3, true}));
    ASSERT_TRUE(db->InsertRecord("CJHZ", {"Handle", "UID", "Price"}, {2, "not a guid", std::string("7.25")}));

    auto q = db->OpenTable("CJHZ");
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->Value(q->ColumnIndex("UID")), TDbValue(std::string("{C65FE447-722B-4089-B503-1E1403A05FFA}")));
    EXPECT_EQ(q->Value(q->ColumnIndex("Name")), TDbValue(quoted));
    EXPECT_EQ(q->Value(q->ColumnIndex("Price")), TDbValue(12.5));
    EXPECT_EQ(q->Value(q->ColumnIndex("Quantity")), TDbValue{});
    EXPECT_EQ(q->Value(q->ColumnIndex("ResourceType")), TDbValue(std::int64_t{3}));
    EXPECT_EQ(q->Value(q->ColumnIndex("ResourceMark")), TDbValue(true));
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->Value(q->ColumnIndex("UID")), TDbValue{});
    // Number text in a number column is taken as the number.
    EXPECT_EQ(q->Value(q->ColumnIndex("Price")), TDbValue(7.25));
    EXPECT_FALSE(q->Next());
    EXPECT_NO_THROW(db->OpenTable("JBXX"));
    EXPECT_TRUE(log.empty());
}

TEST_F(IntermediateDb, RefusedRowsAreLoggedAndMissing) {
    struct Case {
        const char* what;
        std::string table;
        std::vector<std::string> columns;
        std::vector<TDbValue> values;
        bool accepted;
    };
    std::string han;
    for (int i = 0; i < 255; ++i)
        han += "水";
    const std::vector<Case> cases = {
        {"formula of 255 characters", "SSLGX", {"Handle", "Fomulas"}, {10, std::string(255, 'x')}, true},
        {"formula of 256 characters", "SSLGX", {"Handle", "Fomulas"}, {11, std::string(256, 'x')}, false},
        {"255 Chinese characters count as characters", "SSLGX", {"Handle", "Name"}, {12, han}, true},
        {"text in a number column", "SSLGX", {"Handle", "Price"}, {13, std::string("十二元")}, false},
        {"duplicate Handle", "SSLGX", {"Handle", "Price"}, {10, 1.0}, false},
        {"unknown column", "SSLGX", {"Handle", "Nope"}, {14, 1.0}, false},
        {"unknown table", "NOPE", {"Handle"}, {15}, false},
        {"long text has no limit", "JZBF", {"Handle", "Attr"}, {16, std::string(5000, 'a')}, true},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(db->InsertRecord(c.table, c.columns, c.values), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_TRUE(log.empty()) << c.what;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.what;
            EXPECT_EQ(log[0].rfind("ExcuteSQL: ", 0), 0u) << c.what << ": " << log[0];
        }
    }
    EXPECT_EQ(ColumnOf("SSLGX", "Handle"), (std::vector<TDbValue>{std::int64_t{10}, std::int64_t{12}}));
}

TEST_F(IntermediateDb, QueuedRowsGoInManyToAStatementAndExactlyTheRefusedOnesAreMissing) {
    // 150 rows, more than two full statements: row 120 repeats Handle 5
    // (refused by the database, inside the second statement), row 70 has
    // text in a number column and row 100 a name that is too long (both
    // refused before they are queued).
    const TDbInsert* insert = db->PrepareInsert("SSLGX", {"Handle", "PHandle", "UID", "Name", "Price"});
    ASSERT_NE(insert, nullptr);
    db->BeginBatch();
    std::vector<TDbValue> expected;
    for (int i = 1; i <= 150; ++i) {
        std::string name = i == 100 ? std::string(256, 'x') : "名称" + std::to_string(i);
        const std::string price = "十二元";
        const std::vector<TDbArg> row = {std::int64_t{i == 120 ? 5 : i}, std::int64_t{0}, NewGuid(),
                                         std::string_view(name),
                                         i == 70 ? TDbArg{std::string_view(price)} : TDbArg{i * 1.5}};
        EXPECT_EQ(db->Queue(*insert, row), i != 70 && i != 100) << i;
        if (i != 70 && i != 100 && i != 120)
            expected.emplace_back(name);
        name.assign("overwritten"); // queued rows keep their own copy
    }
    db->EndBatch();

    EXPECT_EQ(ColumnOf("SSLGX", "Name"), expected);
    ASSERT_EQ(log.size(), 3u);
    for (const auto& line : log)
        EXPECT_EQ(line.rfind("ExcuteSQL: ", 0), 0u) << line;
    EXPECT_EQ(db->RefusedRows(), 3);
    EXPECT_NE(log.back().find("[SSLGX] Handle 5"), std::string::npos) << log.back();
    const auto prices = ColumnOf("SSLGX", "Price");
    ASSERT_EQ(prices.size(), 147u);
    EXPECT_EQ(prices.back(), TDbValue(150 * 1.5));
    const auto uids = ColumnOf("SSLGX", "UID");
    EXPECT_EQ(std::get<std::string>(uids.front()).size(), 38u);
}

// Values the original engine converted go in converted: number text, and
// fractions in an integer column rounded half to even. Only what is no
// number, or no 32-bit integer, is refused; every refusal is counted and the
// first one names its column and value.
TEST_F(IntermediateDb, NumbersAreConvertedAsTheOriginalEngineDidAndTheRestRefused) {
    struct Case {
        const char* column;
        TDbValue given;
        TDbValue stored; // null: refused
    };
    const Case cases[] = {
        {"RateClass", 2.0, std::int64_t{2}},
        {"RateClass", 2.5, std::int64_t{2}},
        {"RateClass", 3.5, std::int64_t{4}},
        {"RateClass", -2.5, std::int64_t{-2}},
        {"RateClass", 2.6, std::int64_t{3}},
        {"RateClass", std::string("2"), std::int64_t{2}},
        {"RateClass", std::string(" 6.5 "), std::int64_t{6}},
        {"RateClass", std::string("二类"), {}},
        {"RateClass", 3e9, {}},
        {"Quantity", std::string("12.50"), 12.5},
        {"Quantity", std::string("1e3"), 1000.0},
        {"Quantity", std::string(""), {}},
        {"Quantity", std::string("inf"), {}},
    };
    std::int32_t handle = 0;
    int refused = 0;
    for (const auto& c : cases) {
        const bool accepted = !std::holds_alternative<std::monostate>(c.stored);
        ++handle;
        EXPECT_EQ(db->InsertRecord("JZBF", {"Handle", c.column}, {handle, c.given}), accepted) << handle;
        refused += !accepted;
        if (accepted) {
            EXPECT_EQ(ColumnOf("JZBF", c.column).back(), c.stored) << handle;
        }
    }
    EXPECT_EQ(db->RefusedRows(), refused);
    EXPECT_EQ(db->FirstRefusal(), "[JZBF].[RateClass] 的值“二类”不是数字");
    EXPECT_EQ(db->LastRefusal(), "[JZBF].[Quantity] 的值“inf”不是数字");

    // Text too long for its column: the column and both lengths.
    EXPECT_FALSE(db->InsertRecord("JZBF", {"Handle", "Remark"}, {++handle, std::string(300, 'x')}));
    EXPECT_EQ(db->LastRefusal(), "[JZBF].[Remark] 有 300 个字符，超过了该列的 255 个字符");
}

TEST(IntermediateDbFile, AFolderThatDoesNotExistIsAnError) {
    test::TTempDir dir;
    EXPECT_THROW(TDataBaseFile(dir / "missing" / kIntermediateFileName), EDataBaseError);
}

} // namespace
} // namespace kv::library
