#pragma once
// The JSON form of a container's tables (used by kvbd-cli, tests and
// benchmarks): one key per table code in load order, each an array of rows;
// a row's keys are the field captions, or exchange names where a field has
// no caption. The form is described in docs/container-json.md.

#include "store/uKVDataBase.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// All tables, or only `table` (a table or module code) when not empty.
// Throws std::invalid_argument for an unknown table code.
std::string ContainerToJson(TKVDataBase& db, std::string_view table = {}, int indent = 2);

// Fills the tables named in the JSON (replacing their rows) and returns
// their ids in load order. Throws std::invalid_argument with a message that
// names the table, row and field on any error.
std::vector<TTableId> ContainerFromJson(TKVDataBase& db, std::string_view json);

// Replaces the rows of one list by a JSON array of rows.
void RowsFromJson(TDataList& list, std::string_view jsonArray, const std::string& where);

// Writes a new container with the tables of the JSON (absent tables are not
// written).
void BuildContainerFromJson(const std::filesystem::path& file, std::string_view json);

} // namespace kv
