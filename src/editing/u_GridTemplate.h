#pragma once
// Grid templates (模板数据\): the rows of a grid with their cell values,
// saved by a page's 导出 button and read back by its 导入 button and by a
// new project or sub-project. The format is described in
// docs/grid-templates.md: GBK text, a versioned header, one line per row,
// cells keyed by the view's field names so that column settings do not
// matter.

#include "editing/uKVDataControl.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// The grid's rows as template text (GBK bytes).
std::string SaveGridTemplate(const TDataControl& view);
// Replaces the grid's rows with the template's. Throws std::runtime_error
// for text that is no template of this grid's fields.
void LoadGridTemplate(TDataControl& view, std::string_view bytes);

// The same with files; reading a file that is not there gives false.
void WriteGridTemplate(const std::filesystem::path& file, const TDataControl& view);
bool ReadGridTemplate(const std::filesystem::path& file, TDataControl& view);

} // namespace kv
