// The arithmetic of expression checks ("[JZBF.JAHJ]=[JZBF.JAHJ~]" sides and
// the other-items calculator's quantity texts): bracketed names replaced by
// the calculators' variables, then evaluated.
//
// Properties: the result is always a finite number; evaluating the prepared
// text again gives the same outcome.
// Refusal: Prepare and Evaluate return false (the arithmetic failed).

#include "checks/u_Calculators.h"
#include "checks/u_Expression.h"
#include "fuzz_util.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace kv;

// Variables as the calculators publish them: names with the table and a
// "~" for the recomputed value, numbers as text (one negative, one in
// exponent form, one not a number).
const TCalculatorManger& CheckVariables() {
    static TCalculatorManger variables;
    static const bool filled = [] {
        const struct {
            const char *table, *name, *value;
        } published[] = {
            {"JZBF", "JZBF.JAHJ", "1234.5"},   {"JZBF", "JZBF.JAHJ~", "1234.50"}, {"JZBF", "JZBF.SBHJ", "0"},
            {"GCHZ", "GCHZ.GCZZJ", "-5"},      {"QTXM", "QTXM.HJ", "1E15"},       {"QTXM", "QTXM.HJ~EX", "7"},
            {"LXGZ", "LXGZ.RG", "abc"},        {"", "X", "-0.25"},
        };
        for (const auto& v : published)
            variables.AddVariable(v.table, v.name, TGuidBytes{}, nullptr, v.value);
        return true;
    }();
    (void)filled;
    return variables;
}

// Prepares and evaluates one text; stops the run when a property fails.
void Evaluate(const std::string& text) {
    TExpressionParser parser(CheckVariables());
    const bool evaluated = parser.Prepare(text);
    const double result = parser.Result();
    if (!std::isfinite(result))
        fuzz::Broken("an expression check evaluated to a number that is not finite");
    if (parser.Evaluate() != evaluated || parser.Result() != result)
        fuzz::Broken("evaluating a prepared expression twice gave two outcomes");
}

} // namespace

// The whole text, then its two sides as an expression check splits them at
// the first "=".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Evaluate(text);
    if (const std::size_t eq = text.find('='); eq != std::string::npos) {
        Evaluate(text.substr(0, eq));
        Evaluate(text.substr(eq + 1));
    }
    return 0;
}
