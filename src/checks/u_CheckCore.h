#pragma once
// The check framework: configured checks (CheckConfig.XML), findings, the
// rule base class and factory, and the variables that the module
// calculators publish for the expression checks. Everything here is
// headless; the project window takes part through ICheckHost.

#include "store/uKVDataBase.h"
#include "store/uKVXmlData.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// (Position, Max, Text): every check, calculator and run reports through it.
using TCheckProgress = std::function<void(int, int, const std::string&)>;

// One configured check.
struct TCheckConfigItem {
    std::string CheckType;
    std::string Description;
    std::string Expression;
    bool MustRepear = false;
    std::string Name;
};

// CheckConfig.XML: one child element of the root per configured check.
class TCheckRW {
public:
    // Loads `file` (an empty name gives an empty configuration); null when
    // the file cannot be read or parsed.
    static std::unique_ptr<TCheckRW> LoadConfig(const std::filesystem::path& file);

    int Count() const { return static_cast<int>(items_.size()); }
    // Null outside 0..Count-1.
    TCheckConfigItem* Items(int index);
    // A code already present (trimmed, any letter case) gets the new texts,
    // except the code "Expression", which always adds an item.
    TCheckConfigItem& Add(const std::string& checkType, const std::string& description, bool mustRepear,
                          const std::string& name, const std::string& expression);

private:
    std::vector<std::unique_ptr<TCheckConfigItem>> items_;
};

// One finding: a row of one table.
struct TCheckResult {
    std::string CheckType;
    std::string CalValue;
    std::string Code;
    bool MustRepear = false;
    std::string Name;
    std::int32_t RowId = 0;  // position in its table, from 1
    std::string TableId;     // the row's UID, braced upper-case GUID text
    std::string Value;
};

// The findings of a run in filing order: (table code, finding).
using TCheckResultList = std::vector<std::pair<std::string, std::unique_ptr<TCheckResult>>>;

// What a check run asks of the project window.
class ICheckHost {
public:
    virtual ~ICheckHost() = default;
    // Writes every grid back into the tables; with `withFiles` also saves
    // the project and every sub-project to their files.
    virtual void SaveGrids(bool withFiles) = 0;
    virtual void LoadGrids() = 0;
    // The rate-settings page's choices: 计税施工地区, 工程类别, 工程性质.
    virtual std::string GetTaxRegion() = 0;
    virtual std::string GetProjectCategory() = 0;
    virtual std::string GetProjectNature() = 0;
};

// Where findings go.
class ICheckResults {
public:
    virtual ~ICheckResults() = default;
    // Appends the finding under the table code.
    virtual void AddResult(const std::string& table, std::unique_ptr<TCheckResult> finding) = 0;
};

// One value published by a calculator.
struct TVariable {
    std::string Table;             // JZBF, JDBF, JSBF, LSBF, GCHZ, QTXM or LXGZ
    TDataItem* Item = nullptr;     // the row it was read from; null when none
    TGuidBytes RowUID{};           // that row's UID; zero when none
    std::string Value;             // the number as its shortest decimal text
    std::string Name;              // the full name, e.g. "JZBF.JAHJ~"
};

// The variables of the last calculation.
class IVariables {
public:
    virtual ~IVariables() = default;
    virtual void AddVariable(const std::string& table, const std::string& name, const TGuidBytes& rowUid,
                             TDataItem* item, const std::string& value) = 0;
    // The first variable whose trimmed name equals the trimmed `name`
    // (case-sensitive); null when none.
    virtual const TVariable* FindVariable(const std::string& name) const = 0;
};

// Positions of rows in their tables for the findings of one run. A table's
// positions are taken once, when a finding first needs one of its rows, so
// that a run with a finding on every row stays linear; a table whose rows
// moved since is taken again.
class TRowPositions {
public:
    // The row's index in its table; -1 when it is in none.
    int Of(const TDataItem& row);

private:
    std::unordered_map<const TDataList*, std::unordered_map<const TDataItem*, int>> tables_;
};

// What every rule sees while it runs.
struct TCheckContext {
    ICheckResults& results;
    IVariables& variables;
    ICheckHost* host = nullptr; // the project window, may be absent
    std::vector<std::unique_ptr<TSPrjData>>* subProjects = nullptr;
    bool tenderSide = false;
    TRowPositions positions = {};
};

// The base of every rule.
class TCheckBase {
public:
    TCheckBase(const TCheckConfigItem& item, TCheckContext& context) : ConfigItem(item), Context(context) {}
    virtual ~TCheckBase() = default;
    // The base stores the handler; every rule calls it first.
    virtual void Check(TKVDataBase& /*db*/, const TCheckProgress& progress) { Progress = progress; }

    const TCheckConfigItem& ConfigItem;
    TCheckContext& Context;
    TCheckProgress Progress;

protected:
    // Files a finding for `row` (code and name by the row's table) under
    // `table`; nothing without a row.
    void AddResult(const std::string& table, const TDataItem* row, const std::string& value,
                   const std::string& calValue);
    void Report(int position, int max, const std::string& text) const {
        if (Progress)
            Progress(position, max, text);
    }
};

using TCheckCreator = std::function<std::unique_ptr<TCheckBase>(const TCheckConfigItem&, TCheckContext&)>;

// Rule classes by code, in registration order; the first match wins.
class TCheckFactory {
public:
    void Register(const std::string& code, TCheckCreator creator);
    // Throws std::runtime_error "CheckType [code] not exist." when no code
    // matches exactly (case-sensitive).
    std::unique_ptr<TCheckBase> CreateCheck(const std::string& code, const TCheckConfigItem& item,
                                            TCheckContext& context) const;

    template <class Rule> void Register(const std::string& code) {
        Register(code, [](const TCheckConfigItem& item, TCheckContext& context) -> std::unique_ptr<TCheckBase> {
            return std::make_unique<Rule>(item, context);
        });
    }

private:
    std::vector<std::pair<std::string, TCheckCreator>> creators_;
};

// A number field as every rule and calculator reads it: the empty marker
// of new rows is a blank, which counts as 0.
inline double ReadNumber(double field) {
    return field == EmptyNumberF ? 0 : field;
}

// The shortest decimal text of a number, up to 15 significant digits; a
// blank (the empty marker) is the empty text.
std::string CheckNumberText(double value);

// Two amounts of money as an evaluator reads them, at the cent: alike when
// they differ by less than half a cent. Where a total is too large for a
// double to hold the cent, the tolerance grows with the rounding of a few
// additions at that size. Blanks count as 0. Quantities and unit rates are
// not amounts and keep their own tolerances.
bool SameAmount(double a, double b);

} // namespace kv
