// What the basic-information grid takes back.

#include "editing/u_BasicInfoRules.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(BasicInfoRules, Verdicts) {
    const std::string chars127(127, 'x');
    const std::string han127 = [] {
        std::string s;
        for (int i = 0; i < 127; ++i)
            s += "天"; // two bytes in GBK, three in UTF-8
        return s;
    }();
    const struct {
        const char* refNo;
        std::string value;
        TCellVerdict verdict;
    } cases[] = {
        {"JBXX_TB_TBBZJ", "80000", TCellVerdict::Keep},
        {"JBXX_TB_TBBZJ", " 8e4 ", TCellVerdict::Keep},
        {"JBXX_TB_TBBZJ", "8万", TCellVerdict::TakeBack},
        {"JBXX_TB_TBBZJ", "", TCellVerdict::TakeBack},
        {"JBXX_TB_TBGQ", han127, TCellVerdict::Keep},              // 254 bytes
        {"JBXX_TB_TBGQ", han127 + "x", TCellVerdict::TakeBackTooLong}, // 255 bytes
        {"JBXX_TB_ZLMB", chars127 + chars127 + "x", TCellVerdict::TakeBackTooLong},
        {"JBXX_TB_TBR", han127 + "x", TCellVerdict::Keep},
        {"JBXX_TB_TBR", "8万", TCellVerdict::Keep},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BasicInfoCellVerdict(c.refNo, c.value), c.verdict) << c.refNo << " [" << c.value << "]";
}

} // namespace
} // namespace kv
