#include "editing/u_SetTreeListColumns.h"

#include "editing/uKVGrid.h"
#include "core/u_IniFile.h"

namespace kv {

std::optional<TColumnSettings> ReadColumnSettings(const TIniFile& ini, const TGridModel& grid,
                                                  const std::vector<int>& widths, int rowHeight,
                                                  std::string& error) {
    TColumnSettings s;
    s.grid = grid.Name().toStdString();
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        const TGridColumn& c = grid.Column(i);
        TColumnSettingRow r;
        r.name = c.name.toStdString();
        r.caption = c.caption.toStdString();
        r.zbVisible = ini.ReadBool(s.grid, r.name + "_ZBVisibled", false);
        r.zbLock = ini.ReadBool(s.grid, r.name + "_ZBLock", false);
        r.tbVisible = ini.ReadBool(s.grid, r.name + "_TBVisibled", false);
        r.tbLock = ini.ReadBool(s.grid, r.name + "_TBLock", false);
        r.type = ini.ReadInteger(s.grid, r.name + "_Type", 0);
        if (r.type < 0 || r.type > 3) {
            error = "GridColumns.ini 中表格 " + s.grid + " 的列 " + r.name + "（" + r.caption +
                    "）类型 _Type=" + std::to_string(r.type) + " 不在 0～3 之间，不能打开列设置。";
            return std::nullopt;
        }
        // Alignments outside their lists are kept as they are (the grid
        // then keeps its alignment) until one is chosen.
        r.alignment = ini.ReadInteger(s.grid, r.name + "_Alignment", 0);
        r.alignmentVert = ini.ReadInteger(s.grid, r.name + "_Alignment_Vert", 0);
        r.width = static_cast<std::size_t>(i) < widths.size() ? widths[static_cast<std::size_t>(i)]
                                                              : c.width;
        r.field = ini.ReadString(s.grid, r.name + "_FlagSave");
        s.rows.push_back(std::move(r));
    }
    s.defaultRows = ini.ReadInteger(s.grid, "DefaultRows", 0);
    s.detailDefaultRows = ini.ReadInteger(s.grid, "DetailDefaultRows", 0);
    s.rowHeight = ini.ReadInteger(s.grid, "DefaultRowHeight", rowHeight);
    return s;
}

void WriteColumnSettings(TIniFile& ini, const TColumnSettings& s) {
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const TColumnSettingRow& r = s.rows[i];
        ini.WriteString(s.grid, r.name + "_Caption", r.caption);
        ini.WriteBool(s.grid, r.name + "_ZBVisibled", r.zbVisible);
        ini.WriteBool(s.grid, r.name + "_ZBLock", r.zbLock);
        ini.WriteBool(s.grid, r.name + "_TBVisibled", r.tbVisible);
        ini.WriteBool(s.grid, r.name + "_TBLock", r.tbLock);
        ini.WriteInteger(s.grid, r.name + "_Type", r.type);
        ini.WriteInteger(s.grid, r.name + "_Width", r.width);
        ini.WriteInteger(s.grid, r.name + "_Alignment", r.alignment);
        ini.WriteInteger(s.grid, r.name + "_Alignment_Vert", r.alignmentVert);
        ini.WriteInteger(s.grid, r.name + "_Order", static_cast<int>(i));
        ini.WriteString(s.grid, r.name + "_FlagSave", r.field);
    }
    ini.WriteInteger(s.grid, "DefaultRows", s.defaultRows);
    ini.WriteInteger(s.grid, "DetailDefaultRows", s.detailDefaultRows);
    ini.WriteInteger(s.grid, "DefaultRowHeight", s.rowHeight);
}

} // namespace kv
