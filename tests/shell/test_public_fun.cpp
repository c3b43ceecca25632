// Amounts in capitals, rounding, row kinds, GUIDs.

#include "core/u_PublicFun.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Capitals, RmbTable) {
    struct Case {
        double amount;
        const char* expected;
    } cases[] = {
        {12.50, "壹拾贰元伍角整"},
        {1005, "壹仟零伍元整"},
        {100005, "壹拾万零伍元整"},
        {12.05, "壹拾贰元伍分"},
        {-3, "负叁元整"},
        {0.001, "零"},
        {-0.001, "零"},
        {0, "零"},
        {-0.5, "负伍角整"},
        {0.05, "伍分"},
        {10, "壹拾元整"},
        {100010000, "壹亿零壹万元整"},
        {100000000, "壹亿元整"},
        {1000000000000, "壹兆元整"},
        {20300.07, "贰万零叁佰元柒分"},
        {0.125, "壹角叁分"},       // "0.00" rounds halves away from zero
        {2.675, "贰元陆角柒分"},    // 2.675 is 2.67499... as a double
        {1234567812345678, "壹仟贰佰叁拾肆兆伍仟陆佰柒拾捌亿壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RMB(c.amount), c.expected) << c.amount;
}

TEST(Capitals, Rmb2TableAndBadInput) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"12.50", "壹拾贰元伍角"}, {"0.05", "伍分"}, {" 1005 ", "壹仟零伍元"}, {"0", "零"}};
    for (const auto& c : cases)
        EXPECT_EQ(RMB2(c.text), c.expected) << c.text;
    EXPECT_THROW(RMB2("12元"), std::invalid_argument);
    EXPECT_THROW(RMB2(""), std::invalid_argument);
    EXPECT_THROW(RMB(1e16), std::invalid_argument);
    EXPECT_THROW(RMB(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
}

TEST(Capitals, FormatAmount2) {
    EXPECT_EQ(FormatAmount2(0.005), "0.01");
    EXPECT_EQ(FormatAmount2(-0.004), "0.00");
    EXPECT_EQ(FormatAmount2(999.995), "1000.00");
    EXPECT_EQ(FormatAmount2(1234567.891), "1234567.89");
}

TEST(RoundToTest, Table) {
    struct Case {
        double value;
        int digit;
        const char* expected;
    } cases[] = {
        {2.5, -2, "2.50"},   {3, -2, "3.00"},      {2.5, 0, "2.00"},   {3.5, 0, "4.00"},
        {0.3, -1, "0.30"},   {1.005, -2, "1.00"},  {1234.5678, -3, "1234.568"},
        {1250, 2, "1200.00"}, {-0.001, -2, "0.00"}, {0.125, -2, "0.12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTo(c.value, c.digit), c.expected) << c.value << " " << c.digit;
}

TEST(RowKind, Names) {
    const char* expected[] = {"", "根", "部", "部", "部", "部", "部", "暂", "清", "清费", "定", "定费", ""};
    for (int code = 0; code <= 12; ++code)
        EXPECT_EQ(RowKindName(std::to_string(code)), expected[code]) << code;
    EXPECT_EQ(RowKindName("x"), "");
}

TEST(Guid, TextRoundTripAndUniqueness) {
    const TGuid a = NewGuid(), b = NewGuid();
    EXPECT_FALSE(GuidEqual(a, b));
    const std::string text = GuidToString(a);
    ASSERT_EQ(text.size(), 38u);
    TGuid back{};
    ASSERT_TRUE(StringToGuid(text, back));
    EXPECT_TRUE(GuidEqual(a, back));
    TGuid fixed{};
    ASSERT_TRUE(StringToGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}", fixed));
    EXPECT_EQ(fixed[0], 0x33); // first group is stored little-endian
    EXPECT_EQ(fixed[15], 0xFF);
    EXPECT_EQ(GuidToString(fixed), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_FALSE(StringToGuid("{00112233-4455-6677-8899-AABBCCDDEEF}", fixed));
}

TEST(PublicFun, ReverseStringKeepsCharacters) {
    EXPECT_EQ(ReverseString("ab工程"), "程工ba");
    EXPECT_EQ(ReverseString(""), "");
}

TEST(PublicFun, NewXmlFileCreatesFolderAndRoot) {
    test::TTempDir dir;
    const auto file = dir / "sub/ATemp.xml";
    NewXmlFile(file);
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
    EXPECT_NE(text.find("prjtype=\"sl\""), std::string::npos);
    EXPECT_NE(text.find("</bus>"), std::string::npos);
}

TEST(PublicFun, FloatToStrWritesTheGeneralForm) {
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},       {25, "25"},          {1.5e20, "1.5E20"},   {1e-6, "1E-6"},
        {0.00001, "0.00001"}, {-12.5, "-12.5"}, {0, "0"},            {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},     {0.1 + 0.2, "0.3"}, {14021136.62, "14021136.62"}, {-2.5e-7, "-2.5E-7"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStr(value), text) << value;
}

} // namespace
} // namespace kv
