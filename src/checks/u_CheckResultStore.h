#pragma once
// What the result window keeps of a check: one copy of the findings per
// run ("基本信息" for the run over the whole project, then each sub-project
// by name), and the summary and grade a user reads off it. The check
// report and kvbd-cli read the same store.

#include "checks/u_CheckCore.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TCheckResultStore {
public:
    struct TEntry {
        std::string name;
        TCheckResultList findings;
    };
    void Clear() { entries_.clear(); }
    // Keeps a copy of the findings under the run's name.
    void Add(std::string name, const TCheckResultList& findings);
    const std::vector<TEntry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<TEntry> entries_;
};

// The program's store (the result window fills it, the check report reads it).
TCheckResultStore& CheckResultStore();

// The folder of a kind's rules: Rule\ for computational checks (kind 0),
// RuleSpecial\ for normative ones (kind 1), then 招标\ or 投标\ by side.
std::filesystem::path CheckRuleFolder(const std::filesystem::path& programFolder, int kind, bool tenderSide);

// Whether a configured check has findings: JBXXTBZZJ (the bid total against
// the sub-projects' totals) only in the run over the whole project, stored
// first; every other check only in the sub-projects' runs.
bool CheckHasFindings(const TCheckResultStore& store, const std::string& checkType);

struct TCheckSummary {
    int total = 0;    // configured checks
    int problems = 0; // configured checks with findings
    // 0 nothing found; else by the share of checks without findings:
    // 1 above 80 %, 2 above 60 %, 3 otherwise.
    int grade = 0;
};
TCheckSummary SummarizeChecks(const TCheckResultStore& store, const std::vector<std::string>& checkTypes);
// "优", "优", "良", "差" for grades 0 to 3.
const char* CheckGradeText(int grade);

} // namespace kv
