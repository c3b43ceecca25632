#pragma once
// The column settings the program ships in GridColumns.ini.

namespace kv {

class TIniFile;

// Writes one section per grid with every column of its design: order,
// caption, field binding, type, alignment, width, and visibility and
// read-only state for each side (the tender side edits the bill and its
// limits; the bid side edits prices and sees the tender's bill read-only).
void WriteDefaultGridColumns(TIniFile& ini);

} // namespace kv
