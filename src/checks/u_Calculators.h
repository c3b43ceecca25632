#pragma once
// The module calculators: between the two passes of a check run each reads
// one table of the checked database and publishes named totals, as stated
// and as recomputed, for the expression checks.

#include "checks/u_CheckCore.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class TCalculatorManger : public IVariables {
public:
    // Registers the seven calculators in their order.
    TCalculatorManger();

    // Discards the previous variables and runs every calculator on `db`.
    bool Calculate(ICheckHost* host, TKVDataBase& db, const TCheckProgress& progress);

    // (Table, variable) in publishing order.
    const std::vector<std::pair<std::string, std::unique_ptr<TVariable>>>& Variables() const { return variables_; }
    void Clear() { variables_.clear(); }

    void AddVariable(const std::string& table, const std::string& name, const TGuidBytes& rowUid, TDataItem* item,
                     const std::string& value) override;
    const TVariable* FindVariable(const std::string& name) const override;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TVariable>>> variables_;
};

} // namespace kv
