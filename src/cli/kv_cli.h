#pragma once
// kvbd-cli: the program's headless commands. Each command prints its result
// on `out`; a failure prints one message on `err` and returns 1.

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The value of a --name option of a command line; empty when not given.
std::string OptionOf(const std::map<std::string, std::string>& options, const std::string& name);

} // namespace kv::cli
