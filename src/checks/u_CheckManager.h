#pragma once
// A check run: the project (or one sub-project) copied to ATemp1.dat, the
// configured rules of the kind and side run on that copy in two passes
// around the calculators, the copy saved with every value the rules wrote
// back; and the correction that carries those values into the open
// sub-project.

#include "checks/u_Calculators.h"
#include "checks/u_CheckCore.h"
#include "shell/u_Prompt.h"

#include <filesystem>

namespace kv {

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
    // False (after saying why) when the rule folder or its CheckConfig.XML
    // is missing. Unknown rule codes and rule errors leave as exceptions.
    bool RunCheck(const TRun& run, IUserPrompt& prompt, const TCheckProgress& progress = {});

    // Copies the recalculated values of the last run's findings from
    // ATemp1.dat into `target`; false without a checked copy.
    bool Revise(TKVDataBase& target, const std::filesystem::path& workFolder, ICheckHost* host,
                const TCheckProgress& progress = {});

    void AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) override;
    // Frees the finding when it is in the list.
    void RemoveResult(const TCheckResult* finding);

private:
    TCheckFactory factory_;
    TCalculatorManger calculators_;
    TCheckResultList results_;
    std::unique_ptr<TKVDataBase> checkDataBase_;
    std::filesystem::path ruleFolder_;
};

// Copies, for every finding, row RowId of the source's table into the same
// position of the target (bill rows: formula, the numbers from 系数 to 单价优惠
// and 人工补差; summary rows: 合计, 数量 and 单价).
class Trevise {
public:
    static bool Run(TKVDataBase* target, TKVDataBase* source, const TCheckResultList& results,
                    const TCheckProgress& progress = {});
};

// The generation gate: normative checks, on the bid side also the
// computational ones; true when a file may be generated.
bool CheckBeforeGenerate(TCheckManger& manager, TCheckManger::TRun run, bool needZBImportSXX, IUserPrompt& prompt);

} // namespace kv
