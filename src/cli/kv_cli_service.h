#pragma once
// kvbd-cli service: the enterprise library and the provincial platform
// over the program's own bindings and the program folder's Setting.ini.

#include "core/u_Global.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

// service login --user U [--password P]   (without --password: the first line of `in`)
// service aptitudes --user U | service managers --user U | service person-sign --id IDNO
// Prints the parsed reply as JSON; a refused login or a failed list prints
// the service's Message on `err` and returns 1.
int ServiceCommand(const std::vector<std::string>& positional,
                   const std::map<std::string, std::string>& options, const TFolders& folders,
                   std::istream& in, std::ostream& out, std::ostream& err);

} // namespace kv::cli
