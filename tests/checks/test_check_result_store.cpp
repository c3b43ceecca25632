// The grade of a check summary at the edges of its bands: the share of
// checks without findings is compared unrounded.

#include "checks/u_CheckResultStore.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(CheckSummary, GradeComparesTheUnroundedShare) {
    struct Case {
        int total, problems, grade;
    } cases[] = {
        {41, 8, 1},  // 80.49 % passed
        {5, 1, 2},   // exactly 80 %
        {43, 17, 2}, // 60.47 %
        {10, 4, 3},  // exactly 60 %
    };
    for (const auto& c : cases) {
        std::vector<std::string> types;
        TCheckResultList sub;
        for (int i = 0; i < c.total; ++i) {
            types.push_back("C" + std::to_string(i));
            if (i < c.problems) {
                auto f = std::make_unique<TCheckResult>();
                f->CheckType = types.back();
                sub.emplace_back("JZBF", std::move(f));
            }
        }
        TCheckResultStore store;
        store.Add("基本信息", {});
        store.Add("大坝工程", sub);
        const TCheckSummary s = SummarizeChecks(store, types);
        EXPECT_EQ(s.problems, c.problems);
        EXPECT_EQ(s.grade, c.grade) << c.problems << " of " << c.total;
    }
}

} // namespace
} // namespace kv
