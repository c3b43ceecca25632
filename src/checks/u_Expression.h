#pragma once
// Expression checks: equations such as [JZBF.JAHJ]=[JZBF.JAHJ~] over the
// calculators' variables, and the small arithmetic parser they use (the
// other-items calculator uses it for quantity texts too).

#include "checks/u_CheckCore.h"

#include <string>

namespace kv {

class TExpressionParser {
public:
    explicit TExpressionParser(const IVariables& variables) : variables_(variables) {}

    // Replaces the bracketed names by their values and evaluates.
    bool Prepare(const std::string& text);
    // Evaluates the prepared text; false when the arithmetic failed (the
    // value then stays as it was).
    bool Evaluate();
    // The value; one above 99999999999999.9 counts as 0.
    double Result() const;

    // A copy of the first variable met whose Table is not empty.
    TVariable Variable;

private:
    const IVariables& variables_;
    std::string text_;
    std::size_t pos_ = 0;
    double value_ = 0;
};

class TExpression : public TCheckBase {
public:
    using TCheckBase::TCheckBase;
    void Check(TKVDataBase& db, const TCheckProgress& progress) override;
    // Stores a calculated value into the row behind a variable.
    static void WriteBack(const TVariable& variable, double value);
};

// "Expression1" to "Expression100", after the rule catalogue.
void RegisterExpressionChecks(TCheckFactory& factory);

} // namespace kv
