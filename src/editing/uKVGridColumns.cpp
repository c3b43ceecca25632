#include "editing/uKVGridColumns.h"

#include "editing/uKVDataControl.h"
#include "core/u_IniFile.h"

#include <set>
#include <string>

namespace kv {
namespace {

const std::set<std::string> kLongText = {"项目名称", "项目特征", "单价组成", "内容", "供应条件", "计算公式"};

// Columns a bidder may not change in a bill or resource grid: the tender's
// description of the work and its limits.
const std::set<std::string> kBidReadOnly = {"序号", "项目编码", "类别", "项目名称", "项目特征", "单位", "系数",
                                            "计算公式", "数量", "建安单价上限", "建安单价下限", "设备费单价上限",
                                            "设备费单价下限", "主要技术条款编码", "编码", "材料名称", "机械名称",
                                            "型号规格", "计量单位", "限价", "引用号", "必填项", "费率名称",
                                            "措施费上限", "措施费下限"};

// Price columns the tender side does not fill in a bill.
const std::set<std::string> kTenderHiddenInBills = {"建安单价", "建安合价", "设备费单价", "设备费合价", "人工费",
                                                     "材料费", "机械费", "其他费", "措施费", "管理费", "规费", "利润",
                                                     "人工补差", "材料补差", "税金", "单价优惠", "单价组合", "定额ID",
                                                     "取费类别", "变量"};

} // namespace

void WriteDefaultGridColumns(TIniFile& ini) {
    for (const TViewDef& view : ViewDefs()) {
        const TRecordDef& def = RecordDef(view.layout);
        for (const char* gridName : view.grids) {
            const QString grid = QString::fromUtf8(gridName);
            const auto design = GridDesign(grid);
            const bool bill = view.layout == TLayoutId::FBFX;
            for (std::size_t i = 0; i < design.size(); ++i) {
                const std::string field = view.fields[i];
                const std::string key = design[i].name.toStdString();
                const bool marker = field == "GUID" || field == "UID" || field == "FlagLock";
                std::string recordName = field == "机械名称" && view.layout == TLayoutId::RCJUnit ? "材料名称"
                                         : field == "单位" && view.layout == TLayoutId::RCJUnit ? "计量单位"
                                         : marker ? (field == "FlagLock" ? "FlagLock" : "UID")
                                                  : field;
                const TFieldDef* f = def.Find(recordName);
                int type = 0, align = 0, width = 100;
                if (f && f->type == TFieldType::Float) {
                    type = 2;
                    align = 1;
                    width = 90;
                } else if (f && f->type == TFieldType::Int) {
                    type = 1;
                    align = 1;
                    width = 70;
                } else if (f && f->type == TFieldType::Bool) {
                    align = 2;
                    width = 70;
                } else if (kLongText.count(field)) {
                    width = 220;
                } else if (field == "序号") {
                    width = 50;
                }
                bool tenderVisible = !marker, bidVisible = !marker;
                if (bill && kTenderHiddenInBills.count(field))
                    tenderVisible = false;
                const bool bidLocked = kBidReadOnly.count(field) > 0 && view.layout != TLayoutId::DEHL &&
                                       view.layout != TLayoutId::DEQF;
                ini.WriteInteger(gridName, key + "_Order", static_cast<int>(i));
                ini.WriteString(gridName, key + "_Caption", field == "GUID" || field == "UID" ? "标识" : field == "FlagLock" ? "锁定" : field);
                ini.WriteString(gridName, key + "_FlagSave", field);
                ini.WriteInteger(gridName, key + "_Alignment", align);
                ini.WriteInteger(gridName, key + "_Alignment_Vert", 2);
                ini.WriteInteger(gridName, key + "_Type", type);
                ini.WriteInteger(gridName, key + "_Width", width);
                ini.WriteBool(gridName, key + "_ZBVisibled", tenderVisible);
                ini.WriteBool(gridName, key + "_ZBLock", false);
                ini.WriteBool(gridName, key + "_TBVisibled", bidVisible);
                ini.WriteBool(gridName, key + "_TBLock", bidLocked);
            }
            ini.WriteInteger(gridName, "DefaultRows", 0);
            ini.WriteInteger(gridName, "DetailDefaultRows", 0);
            ini.WriteInteger(gridName, "DefaultRowHeight", 22);
        }
    }
}

} // namespace kv
