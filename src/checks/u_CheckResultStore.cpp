#include "checks/u_CheckResultStore.h"

#include <algorithm>

namespace kv {

void TCheckResultStore::Add(std::string name, const TCheckResultList& findings) {
    TEntry& e = entries_.emplace_back();
    e.name = std::move(name);
    e.findings.reserve(findings.size());
    for (const auto& [table, finding] : findings)
        e.findings.emplace_back(table, std::make_unique<TCheckResult>(*finding));
}

TCheckResultStore& CheckResultStore() {
    static TCheckResultStore store;
    return store;
}

std::filesystem::path CheckRuleFolder(const std::filesystem::path& programFolder, int kind, bool tenderSide) {
    return programFolder / (kind == 0 ? "Rule" : "RuleSpecial") / (tenderSide ? "招标" : "投标");
}

bool CheckHasFindings(const TCheckResultStore& store, const std::string& checkType) {
    const auto& entries = store.Entries();
    const bool wholeProjectOnly = checkType == "JBXXTBZZJ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((i == 0) != wholeProjectOnly)
            continue;
        for (const auto& [table, finding] : entries[i].findings)
            if (finding->CheckType == checkType)
                return true;
    }
    return false;
}

TCheckSummary SummarizeChecks(const TCheckResultStore& store, const std::vector<std::string>& checkTypes) {
    TCheckSummary s;
    s.total = static_cast<int>(checkTypes.size());
    s.problems = static_cast<int>(
        std::count_if(checkTypes.begin(), checkTypes.end(), [&](const auto& c) { return CheckHasFindings(store, c); }));
    if (s.problems == 0)
        return s;
    // The share is not rounded: 33 of 41 checks passed (80.49 %) is still above 80.
    const double passed = (s.total - s.problems) * 100.0 / s.total;
    s.grade = passed > 80 ? 1 : passed > 60 ? 2 : 3;
    return s;
}

const char* CheckGradeText(int grade) {
    switch (grade) {
    case 2:
        return "良";
    case 3:
        return "差";
    default:
        return "优";
    }
}

} // namespace kv
