#pragma once
// The built-in rules that a check configuration names by code.

#include "checks/u_CheckCore.h"

namespace kv {

// Registers every rule code in its order (Expression22 included; the
// expression checks come after, RegisterExpressionChecks).
void RegisterCheckRules(TCheckFactory& factory);

} // namespace kv
