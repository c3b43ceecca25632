#pragma once
// A check run: the project (or one sub-project) copied to ATemp1.dat, the
// configured rules of the kind and side run on that copy in two passes
// around the calculators, the copy saved with every value the rules wrote
// back; and the correction that carries those values into the open
// sub-project.

#include "checks/u_Calculators.h"
#include "checks/u_CheckCore.h"
#include "core/u_Prompt.h"

#include <array>
#include <filesystem>
#include <map>
#include <vector>

namespace kv {

// What correction copies of one row: for a bill row 计算公式 and the numbers
// from 系数 to 单价优惠 and 人工补差, for a summary row the 数量 text, 合计 and
// 单价. Numbers compare bit for bit, so a blank equals only a blank.
struct TRevisable {
    TGuidBytes uid{};
    std::string text; // GBK, as stored
    std::array<double, 18> numbers{};
    int count = 0; // numbers in use
    bool SameValues(const TRevisable& other) const;
};

// The revisable values of every bill and summary row of a checked copy as
// the check run loaded it, before any rule wrote into it: what correction
// requires the open rows still to hold.
class TCheckedRows {
public:
    void Take(const TKVDataBase& db);
    void Clear() { rows_.clear(); }
    // Row `index` of the table, null when the table has no such row.
    const TRevisable* Row(TTableId table, int index) const;

private:
    std::map<TTableId, std::vector<TRevisable>> rows_;
};

// What a correction did: how many findings it carried over, and one line
// for each finding whose row was gone or edited since the check.
struct TReviseOutcome {
    int applied = 0;
    std::vector<std::string> skipped;
    // "已修正N个错误。" and the skipped findings, one a line.
    std::string Message() const;
};

class TCheckManger : public ICheckResults {
public:
    // Registers every rule and expression code.
    TCheckManger();

    const TCheckResultList& Results() const { return results_; }
    TCheckResultList& Results() { return results_; }
    // The checked copy of the last run; null before the first.
    TKVDataBase* CheckDataBase() { return checkDataBase_.get(); }
    TCalculatorManger& Calculators() { return calculators_; }

    struct TRun {
        int kind = 0;                 // 0 computational, 1 normative; other values keep the last folder
        bool tenderSide = false;
        const TDataList* projectInfo = nullptr; // project-level basic information, may be absent
        std::vector<std::unique_ptr<TSPrjData>>* subProjects = nullptr;
        int subProjectIndex = 0;      // -1: the first sub-project with the project's basic information
        ICheckHost* host = nullptr;
        std::filesystem::path programFolder; // holds Rule\ and RuleSpecial\ .
        std::filesystem::path workFolder;    // holds ATemp.dat and ATemp1.dat
    };
    // False (after saying why) when the file to check cannot be copied or
    // read, or the rule folder or its CheckConfig.XML is missing. Unknown
    // rule codes and rule errors leave as exceptions.
    bool RunCheck(const TRun& run, IUserPrompt& prompt, const TCheckProgress& progress = {});
    // The rules of `rw` on `db` as RunCheck runs them on its loaded copy:
    // the first pass, the calculators, the expression pass. Findings are
    // appended to Results(); values the rules recalculate land in `db`.
    void RunRules(TCheckRW& rw, TKVDataBase& db, const TRun& run, const TCheckProgress& progress = {});

    // Copies the recalculated values of the last run's findings from
    // ATemp1.dat into the rows of `target` with the findings' UIDs, and says
    // through `prompt` how many it applied and which it skipped. False
    // without a checked copy or when nothing could be applied.
    bool Revise(TKVDataBase& target, const std::filesystem::path& workFolder, ICheckHost* host,
                IUserPrompt& prompt, const TCheckProgress& progress = {});
    const TReviseOutcome& LastRevise() const { return lastRevise_; }

    void AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) override;
    // Frees the finding when it is in the list.
    void RemoveResult(const TCheckResult* finding);

private:
    TCheckFactory factory_;
    TCalculatorManger calculators_;
    TCheckResultList results_;
    std::unique_ptr<TKVDataBase> checkDataBase_;
    TCheckedRows checkedRows_;
    TReviseOutcome lastRevise_;
    std::filesystem::path ruleFolder_;
};

// Copies, for every finding of a bill or summary table, the revisable
// values of its row in the source (the checked copy) into the target row
// with the finding's UID, wherever that row stands now. A finding whose
// row is gone, or whose row no longer holds the values in `checked` (nor
// already the source's), is skipped and reported.
class Trevise {
public:
    static TReviseOutcome Run(TKVDataBase* target, TKVDataBase* source, const TCheckedRows& checked,
                              const TCheckResultList& results, const TCheckProgress& progress = {});
};

// The generation gate: normative checks, on the bid side also the
// computational ones; true when a file may be generated.
bool CheckBeforeGenerate(TCheckManger& manager, TCheckManger::TRun run, bool needZBImportSXX, IUserPrompt& prompt);

} // namespace kv
