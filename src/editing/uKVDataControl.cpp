// The views between the tables and the grids: one load and one save
// routine per view kind; kept together because the kinds share the field
// binding and differ only in their records.
#include "editing/uKVDataControl.h"

#include "core/u_Codec.h"
#include "core/u_IniFile.h"
#include "core/u_PublicFun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kv {
namespace {

using L = TLayoutId;

// The record field a logical field of a view reads and writes.
std::string RecordFieldName(const char* logical, TLayoutId layout) {
    const std::string n = logical;
    if (n == "GUID" || n == "UID")
        return "UID";
    if (layout == L::RCJUnit && n == "机械名称")
        return "材料名称";
    if (layout == L::RCJUnit && n == "单位")
        return "计量单位";
    return n;
}

bool IsMarker(const std::string& n) {
    return n == "GUID" || n == "UID" || n == "FlagLock";
}

// Integers that are always shown and read back as -1 when empty.
bool AlwaysShownInt(const std::string& n) {
    return n == "Level" || n == "标记";
}

std::optional<double> ParseNumber(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    const std::string s = std::string(TrimBlanks(v.toString().toStdString()));
    double d = 0;
    const char* b = s.data();
    if (!s.empty() && s[0] == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<int> ParseInt(const QVariant& v) {
    const auto d = ParseNumber(v);
    if (!d || *d != std::trunc(*d) || *d < INT32_MIN || *d > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*d);
}

bool ReadsTrue(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (const auto d = ParseNumber(v))
        return *d != 0;
    const QString s = v.toString().trimmed().toLower();
    return s == QStringLiteral("true");
}

void CopyRecords(const TDataList& from, TDataList& to) {
    const std::size_t size = std::min(from.Layout().size, to.Layout().size);
    for (int i = 0; i < from.Count(); ++i) {
        auto item = to.CreateItem();
        std::memcpy(item->Data(), from.Item(i)->Data(), size);
        to.Append(std::move(item));
    }
}

} // namespace

bool& MaintenanceMode() {
    static bool mode = false;
    return mode;
}

bool LockAllowsEdit(std::optional<int> lock, bool tenderSide) {
    if (!lock)
        return false; // an empty lock counts as 0
    switch (*lock) {
    case 0:
    case 9:
        return false;
    case 1:
    case 6:
        return tenderSide;
    case 2:
        return !tenderSide;
    default:
        return true;
    }
}

bool LockAllowsDelete(std::optional<int> lock, bool tenderSide) {
    if (MaintenanceMode() || !lock)
        return true;
    const int v = *lock;
    if (v >= 0 && v <= 5)
        return false;
    if (v >= 6 && v <= 10)
        return tenderSide;
    if (v >= 11 && v <= 20)
        return !tenderSide;
    return true;
}

const std::vector<TViewDef>& ViewDefs() {
    static const std::vector<TViewDef> specs = {
        {"JBXXFields", L::JBXX, 0, {"序号", "项目名称", "单位", "内容", "备注", "引用号", "必填项", "GUID", "FlagLock"}, {"DataViewjbxx"}},
        {"FLSZFields", L::FeeCal, -1,
         {"序号", "费率名称", "措施费上限", "措施费下限", "管理费", "规费", "利润", "税金", "单价优惠", "费率ID", "备注", "引用号", "GUID", "FlagLock"},
         {"DataViewflsz"}},
        {"GCHZFields", L::OOUnit, 0, {"序号", "项目名称", "单位", "合计", "备注", "引用号", "GUID", "FlagLock", "Level"}, {"DataViewgchz"}},
        {"QTXMFields", L::OOUnit, 0,
         {"序号", "项目名称", "单位", "数量", "单价", "合计", "备注", "引用号", "GUID", "FlagLock", "Level"}, {"DataViewqtxm"}},
        {"LXXMFields", L::OOUnit, 0,
         {"序号", "项目名称", "型号规格", "单位", "数量", "单价", "合计", "备注", "引用号", "UID", "FlagLock", "Level"}, {"DataViewlxxm"}},
        {"FBFXFields", L::FBFX, 0,
         {"序号", "项目编码", "类别", "项目名称", "项目特征", "单位", "系数", "计算公式", "数量", "建安单价", "建安合价",
          "设备费单价", "设备费合价", "人工费", "材料费", "机械费", "其他费", "措施费", "管理费", "规费", "利润", "人工补差",
          "材料补差", "税金", "单价优惠", "备注", "变量", "主要清单", "单价组合", "定额ID", "取费类别", "主要技术条款编码", "GUID",
          "FlagLock", "建安单价上限", "建安单价下限", "设备费单价上限", "设备费单价下限"},
         {"DataViewJZGC", "DataViewJDGC", "DataViewJSGC", "DataViewCSXM"}},
        {"DEHLFields", L::DEHL, -1,
         {"序号", "编码", "材料名称", "型号规格", "计量单位", "单价", "限价", "数量", "备注", "人材机类别", "GUID", "FlagLock"},
         {"DataViewJZ_DEHL", "DataViewJD_DEHL", "DataViewJS_DEHL", "DataViewCS_DEHL"}},
        {"DEQFFields", L::DEQF, -1, {"序号", "费用名称", "单位", "计算公式", "费率", "金额", "备注", "费ID", "GUID", "FlagLock"},
         {"DataViewJZ_DEQF", "DataViewJD_DEQF", "DataViewJS_DEQF", "DataViewCS_DEQF"}},
        {"ZYCLFields", L::RCJUnit, 0,
         {"序号", "编码", "材料名称", "型号规格", "计量单位", "数量", "单价", "限价", "材料补差", "特材", "备注", "评审项",
          "招标提供的材料", "参与评审的材料或设备", "GUID", "FlagLock"},
         {"DataViewRcjzycl"}},
        {"CJHZFields", L::RCJUnit, 0,
         {"序号", "编码", "材料名称", "型号规格", "计量单位", "数量", "单价", "限价", "材料补差", "特材", "备注", "人材机类别", "GUID",
          "FlagLock", "ResourceMark"},
         {"DataViewRcjhz"}},
        {"JGCLFields", L::RCJUnit, 0,
         {"序号", "编码", "材料名称", "型号规格", "计量单位", "数量", "供应单价", "预算价", "供应条件", "特材", "备注", "GUID", "FlagLock"},
         {"DataViewRcjjgcl"}},
        {"JGJXFields", L::RCJUnit, 0,
         {"序号", "编码", "机械名称", "型号规格", "单位", "数量", "单价", "限价", "备注", "GUID", "FlagLock"}, {"DataViewRcjjgjx"}},
        {"PHBFields", L::PHB, 0,
         {"序号", "编码", "混凝土强度", "水泥强度", "级配", "水灰比", "水泥", "砂", "石", "水", "掺合料", "外加剂", "单价", "补差", "备注",
          "GUID", "FlagLock"},
         {"DataViewRcjphb"}},
        {"JXTBFields", L::Construct, 0,
         {"序号", "编码", "机械名称", "型号规格", "一类费用", "人工", "汽油", "柴油", "电", "风", "水", "煤", "木柴", "二类费用", "合计",
          "补差", "备注", "折旧费", "维修费", "安拆费", "标记", "GUID", "FlagLock"},
         {"DataViewRcjjxtb"}},
        {"FSDFields", L::FSD, 0, {"序号", "名称", "单位", "计算公式", "合计", "备注", "GUID", "FlagLock"},
         {"DataViewFDJ", "DataViewSDJ", "DataViewDDJ"}},
        {"SSLFields", L::SSL, 0, {"序号", "名称", "单位", "计算公式", "单价", "系数", "合计", "备注", "GUID", "FlagLock"}, {"DataViewSSL"}},
        {"SSLGXFields", L::SSLGX, 0, {"序号", "名称", "单价组成", "单价", "GUID", "FlagLock"}, {"DataViewSSLGX"}},
        {"QTZYXMFields", L::QTZYXM, 0, {"名称", "内容", "文件名", "FlagLock"}, {"DataViewqtzyxm"}},
    };
    return specs;
}

const TViewDef* ViewDefOfGrid(const QString& gridName) {
    for (const auto& s : ViewDefs())
        for (const char* g : s.grids)
            if (gridName == QString::fromUtf8(g))
                return &s;
    return nullptr;
}

std::vector<TGridColumn> GridDesign(const QString& gridName) {
    std::vector<TGridColumn> columns;
    const TViewDef* view = ViewDefOfGrid(gridName);
    if (!view)
        return columns;
    const TRecordDef& def = RecordDef(view->layout);
    for (std::size_t i = 0; i < view->fields.size(); ++i) {
        const std::string name = view->fields[i];
        TGridColumn c;
        c.name = QStringLiteral("%1_%2").arg(gridName).arg(i, 2, 10, QLatin1Char('0'));
        c.designCaption = (name == "GUID" || name == "UID") ? QStringLiteral("UID") : QString::fromStdString(name);
        c.caption = c.designCaption;
        const TFieldDef* f = def.Find(RecordFieldName(view->fields[i], view->layout));
        c.checkBox = f && f->type == TFieldType::Bool;
        columns.push_back(std::move(c));
    }
    return columns;
}

// ---- TDataControl ------------------------------------------------------------------

TDataControl::TDataControl(const TViewDef& view, TDataList* table, bool tenderSide)
    : def_(view), table_(table), tenderSide_(tenderSide), bound_(view.fields.size()) {
    const TRecordDef& def = RecordDef(view.layout);
    for (std::size_t i = 0; i < view.fields.size(); ++i) {
        const std::string name = view.fields[i];
        const TFieldDef* f = def.Find(RecordFieldName(view.fields[i], view.layout));
        if (name == "FlagLock")
            lockField_ = f;
        else if (name == "GUID" || name == "UID")
            idField_ = f;
        else
            bound_[i].field = f;
    }
}

void TDataControl::BindTreeList(TGridModel* grid, const TIniFile& ini) {
    grid_ = grid;
    const std::string section = grid->Name().toStdString();
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        const TGridColumn& c = grid->Column(i);
        const std::string key = c.name.toStdString() + "_Order";
        if (c.designCaption.compare(QStringLiteral("flaglock"), Qt::CaseInsensitive) == 0) {
            lockPos_ = ini.ReadInteger(section, key, i);
            grid->LockColumn = lockPos_;
        } else if (c.designCaption.compare(QStringLiteral("uid"), Qt::CaseInsensitive) == 0) {
            idPos_ = ini.ReadInteger(section, key, i);
        }
    }
    InstallEditRule();
}

void TDataControl::InstallEditRule() {
    if (grid_)
        grid_->EditRule = [this](int row, int) { return MaintenanceMode() || LockAllowsEdit(RowLock(row), tenderSide_); };
}

void TDataControl::BindField(const std::string& name, int position) {
    if (IsMarker(name))
        return;
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (name == def_.fields[i] && bound_[i].field)
            bound_[i].position = position;
}

int TDataControl::FieldPosition(const std::string& name) const {
    if (name == "FlagLock")
        return lockPos_;
    if (name == "GUID" || name == "UID")
        return idPos_;
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (name == def_.fields[i])
            return bound_[i].position;
    return 100;
}

TNumberKind TDataControl::NumberKindAt(int position) const {
    if (position == lockPos_)
        return TNumberKind::Integer;
    for (const TBound& b : bound_)
        if (b.field && b.position == position)
            return b.field->type == TFieldType::Float ? TNumberKind::Real
                   : b.field->type == TFieldType::Int ? TNumberKind::Integer
                                                      : TNumberKind::None;
    return TNumberKind::None;
}

std::optional<int> TDataControl::RowLock(int row) const {
    if (!grid_ || lockPos_ < 0 || lockPos_ > 99)
        return std::nullopt;
    return ParseInt(grid_->Cell(row, lockPos_));
}

void TDataControl::RowFromRecord(int row, const TDataItem& item) {
    const std::uint8_t* rec = item.Data();
    auto inRange = [&](int p) { return p >= 0 && p <= 99 && p < grid_->ColumnCount(); };
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        const TBound& b = bound_[i];
        if (!b.field || !inRange(b.position))
            continue;
        const TFieldValue v = GetField(rec, *b.field);
        QVariant cell;
        if (auto* s = std::get_if<std::string>(&v)) {
            cell = QString::fromStdString(*s);
        } else if (auto* d = std::get_if<double>(&v)) {
            // The empty marker of new rows shows as an empty cell too.
            if (*d != def_.blank && *d != EmptyNumberF)
                cell = *d;
        } else if (auto* n = std::get_if<std::int32_t>(&v)) {
            if (AlwaysShownInt(def_.fields[i]) ? *n != EmptyNumber : (*n != def_.blank && *n != EmptyNumber))
                cell = *n;
        } else if (auto* flag = std::get_if<bool>(&v)) {
            cell = *flag;
        }
        grid_->SetCell(row, b.position, cell, false);
    }
    if (lockField_ && inRange(lockPos_)) {
        const auto lock = std::get<std::int32_t>(GetField(rec, *lockField_));
        grid_->SetCell(row, lockPos_, lock == EmptyNumber ? QVariant() : QVariant(lock), false);
    }
    if (idField_ && inRange(idPos_)) {
        TGuid g;
        std::memcpy(g.data(), rec + idField_->offset, 16);
        grid_->SetCell(row, idPos_, QString::fromStdString(GuidToString(g)), false);
    }
}

void TDataControl::RecordFromRow(TDataItem& item, int row) const {
    std::uint8_t* rec = item.Data();
    auto inRange = [&](int p) { return p >= 0 && p <= 99 && p < grid_->ColumnCount(); };
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        const TBound& b = bound_[i];
        if (!b.field || !inRange(b.position))
            continue;
        const QVariant cell = grid_->Cell(row, b.position);
        switch (b.field->type) {
        case TFieldType::SText:
        case TFieldType::ZText:
            SetField(rec, *b.field, cell.toString().toStdString());
            break;
        case TFieldType::Float:
            SetField(rec, *b.field, ParseNumber(cell).value_or(def_.blank));
            break;
        case TFieldType::Int: {
            const int def = AlwaysShownInt(def_.fields[i]) ? -1 : static_cast<int>(def_.blank);
            SetField(rec, *b.field, static_cast<std::int32_t>(ParseInt(cell).value_or(def)));
            break;
        }
        case TFieldType::Bool:
            SetField(rec, *b.field, ReadsTrue(cell));
            break;
        case TFieldType::Guid:
            break;
        }
    }
    if (lockField_ && inRange(lockPos_))
        SetField(rec, *lockField_, static_cast<std::int32_t>(ParseInt(grid_->Cell(row, lockPos_)).value_or(-1)));
    if (idField_ && inRange(idPos_)) {
        TGuid g{};
        StringToGuid(grid_->Cell(row, idPos_).toString().toStdString(), g);
        std::memcpy(rec + idField_->offset, g.data(), 16);
    }
}

void TDataControl::FillGrid(TDataList* list) {
    if (!grid_)
        return;
    grid_->BeginUpdate();
    grid_->Clear();
    for (int i = 0; list && i < list->Count(); ++i)
        RowFromRecord(grid_->AppendRow(), *list->Item(i));
    grid_->EndUpdate();
}

void TDataControl::FillList(TDataList& list) const {
    list.Clear();
    for (int r = 0; grid_ && r < grid_->RowCount(); ++r) {
        auto item = list.CreateItem();
        RecordFromRow(*item, r);
        list.Append(std::move(item));
    }
}

void TDataControl::LoadData() {
    FillGrid(table_);
}

void TDataControl::SaveData() {
    if (table_)
        FillList(*table_);
}

int TDataControl::NewRow(int before) {
    const int row = grid_->InsertRow(before);
    if (idPos_ >= 0 && idPos_ < grid_->ColumnCount())
        grid_->SetCell(row, idPos_, QString::fromStdString(NewGuidString()), false);
    if (lockPos_ >= 0 && lockPos_ < grid_->ColumnCount())
        grid_->SetCell(row, lockPos_, NewRowLock(tenderSide_));
    grid_->SetFocusedRow(row);
    return row;
}

void TDataControl::AddRow() {
    if (grid_)
        NewRow(grid_->RowCount());
}

void TDataControl::InsertRow() {
    if (!grid_)
        return;
    const int focused = grid_->FocusedRow();
    NewRow(focused >= 0 ? focused : grid_->RowCount());
}

bool TDataControl::DeleteByLock(int row) {
    const auto lock = RowLock(row);
    if (LockAllowsDelete(lock, tenderSide_)) {
        grid_->RemoveRow(row);
        return true;
    }
    // A tender-made row seen on the bid side keeps its place but loses
    // the values of its visible non-text columns, as far as this side may
    // type them back: the tender's quantities and limits stay.
    if (lock && *lock >= 6 && *lock <= 10)
        for (int c = 0; c < grid_->ColumnCount(); ++c)
            if (grid_->Column(c).visible && grid_->Column(c).typeTag > 0 && c != lockPos_ &&
                grid_->CanEdit(row, c))
                grid_->SetCell(row, c, QVariant());
    return false;
}

void TDataControl::DeleteRow(IUserPrompt& prompt) {
    if (!grid_ || grid_->FocusedRow() < 0)
        return;
    if (prompt.YesNo("确定删除选择行吗？", "确认删除") != TPromptButton::Yes)
        return;
    DeleteByLock(grid_->FocusedRow());
}

void TDataControl::DeleteAllRows(IUserPrompt& prompt) {
    if (!grid_ || grid_->RowCount() == 0)
        return;
    if (prompt.YesNo("确定删除全部数据吗？", "确认删除") != TPromptButton::Yes)
        return;
    for (int r = grid_->RowCount() - 1; r >= 0; --r)
        DeleteByLock(r);
}

// ---- norms -----------------------------------------------------------------------

void TZMRecord::AssignNormContents(const TDataList* list) {
    NormContents.Clear();
    if (list)
        CopyRecords(*list, NormContents);
}

void TZMRecord::AssignNormFees(const TDataList* list) {
    NormFees.Clear();
    if (list)
        CopyRecords(*list, NormFees);
}

void TNormDataControl::BindTreeList(TGridModel* grid, const TIniFile& ini) {
    TDataControl::BindTreeList(grid, ini);
    QObject::connect(grid, &TGridModel::GridDataChanged, &connections_, [this] {
        if (Active)
            SaveData();
    });
}

void TNormDataControl::SetNormList(TDataList* list) {
    SetTable(list);
}

void TNormDataControl::LoadData() {
    FillGrid(Table());
}

void TNormDataControl::SaveData() {
    if (Table())
        FillList(*Table());
}

namespace {
const TViewDef& ViewNamed(const char* list) {
    for (const auto& s : ViewDefs())
        if (std::strcmp(s.listName, list) == 0)
            return s;
    throw std::logic_error(list);
}
} // namespace

TDEHLDataControl::TDEHLDataControl(bool tenderSide) : TNormDataControl(ViewNamed("DEHLFields"), tenderSide) {}
TDEQFDataControl::TDEQFDataControl(bool tenderSide) : TNormDataControl(ViewNamed("DEQFFields"), tenderSide) {}

TFBFXDataControl::TFBFXDataControl(TFBFXDataList* table, bool tenderSide, TDEQFDataControl* fees,
                                   TDEHLDataControl* contents)
    : TDataControl(ViewNamed("FBFXFields"), table, tenderSide), fees_(fees), contents_(contents) {}

void TFBFXDataControl::BindTreeList(TGridModel* grid, const TIniFile& ini) {
    TDataControl::BindTreeList(grid, ini);
    QObject::connect(grid, &TGridModel::FocusedRowChanged, &connections_, [this](int row) {
        if (Active)
            ShowNormOf(row);
    });
}

void TFBFXDataControl::LoadData() {
    auto* bills = static_cast<TFBFXDataList*>(Table());
    FillGrid(bills);
    for (int r = 0; bills && r < bills->Count() && r < Grid()->RowCount(); ++r) {
        auto zm = std::make_unique<TZMRecord>();
        zm->AssignNormContents(&bills->Items(r)->NormContents);
        zm->AssignNormFees(&bills->Items(r)->FeeLines);
        Grid()->SetRecord(r, std::move(zm));
    }
    ShowNormOf(Grid()->FocusedRow());
}

void TFBFXDataControl::SaveData() {
    auto* bills = static_cast<TFBFXDataList*>(Table());
    if (!bills)
        return;
    FillList(*bills);
    for (int r = 0; r < bills->Count(); ++r)
        if (auto* zm = dynamic_cast<TZMRecord*>(Grid()->Record(r))) {
            CopyRecords(zm->NormContents, bills->Items(r)->NormContents);
            CopyRecords(zm->NormFees, bills->Items(r)->FeeLines);
        }
}

void TFBFXDataControl::ShowNormOf(int row) {
    if (row < 0 || row >= Grid()->RowCount()) {
        for (TNormDataControl* v : {static_cast<TNormDataControl*>(fees_), static_cast<TNormDataControl*>(contents_)})
            if (v) {
                v->SetNormList(nullptr);
                v->LoadData();
            }
        return;
    }
    auto* zm = dynamic_cast<TZMRecord*>(Grid()->Record(row));
    if (!zm) {
        Grid()->SetRecord(row, std::make_unique<TZMRecord>());
        zm = static_cast<TZMRecord*>(Grid()->Record(row));
    }
    if (contents_) {
        contents_->SetNormList(&zm->NormContents);
        contents_->LoadData();
    }
    if (fees_) {
        fees_->SetNormList(&zm->NormFees);
        fees_->LoadData();
    }
}

#define KV_VIEW_CTOR(Name, List)                                                                  \
    Name::Name(TDataList* table, bool tenderSide) : TDataControl(ViewNamed(List), table, tenderSide) {}
KV_VIEW_CTOR(TJBXXDataControl, "JBXXFields")
KV_VIEW_CTOR(TFeeDataControl, "FLSZFields")
KV_VIEW_CTOR(TGCHZDataControl, "GCHZFields")
KV_VIEW_CTOR(TQTXMDataControl, "QTXMFields")
KV_VIEW_CTOR(TLXXMDataControl, "LXXMFields")
KV_VIEW_CTOR(TZYCLDataControl, "ZYCLFields")
KV_VIEW_CTOR(TCJHZDataControl, "CJHZFields")
KV_VIEW_CTOR(TJGCLDataControl, "JGCLFields")
KV_VIEW_CTOR(TJGJXDataControl, "JGJXFields")
KV_VIEW_CTOR(TPHBDataControl, "PHBFields")
KV_VIEW_CTOR(TConstructControl, "JXTBFields")
KV_VIEW_CTOR(TFSDControl, "FSDFields")
KV_VIEW_CTOR(TSSLControl, "SSLFields")
KV_VIEW_CTOR(TSSLGXControl, "SSLGXFields")
KV_VIEW_CTOR(TQTZYXMDataControl, "QTZYXMFields")
#undef KV_VIEW_CTOR

// ---- column settings ---------------------------------------------------------------

void BindColumnField(const QString& gridName, const std::string& fieldName, int position, TDataControl* view) {
    if (view && view->Grid() && view->Grid()->Name() == gridName)
        view->BindField(fieldName, position);
}

void ApplyColumnSettings(TGridModel& grid, const TIniFile& ini, bool allVisible, bool tenderSide,
                         const std::vector<TDataControl*>& views) {
    const std::string section = grid.Name().toStdString();
    auto key = [](const TGridColumn& c, const char* suffix) { return c.name.toStdString() + suffix; };

    // Place each column in the slot its _Order names (ties keep their order).
    std::vector<std::pair<int, QString>> order;
    for (int i = 0; i < grid.ColumnCount(); ++i)
        order.emplace_back(ini.ReadInteger(section, key(grid.Column(i), "_Order"), i), grid.Column(i).name);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    grid.BeginUpdate();
    for (int slot = 0; slot < static_cast<int>(order.size()); ++slot) {
        int current = slot;
        for (int i = slot; i < grid.ColumnCount(); ++i)
            if (grid.Column(i).name == order[static_cast<std::size_t>(slot)].second)
                current = i;
        grid.MoveColumn(current, slot);
        TGridColumn& c = grid.Column(slot);
        c.caption = QString::fromStdString(ini.ReadString(section, key(c, "_Caption"), c.caption.toStdString()));
        const std::string field = ini.ReadString(section, key(c, "_FlagSave"));
        for (TDataControl* v : views)
            BindColumnField(grid.Name(), field, slot, v);
        const int h = ini.ReadInteger(section, key(c, "_Alignment"), 0);
        const int vert = ini.ReadInteger(section, key(c, "_Alignment_Vert"), 2);
        Qt::Alignment align = c.alignment;
        if (h >= 0 && h <= 2)
            align = (align & ~Qt::AlignHorizontal_Mask) |
                    (h == 0 ? Qt::AlignLeft : h == 1 ? Qt::AlignRight : Qt::AlignHCenter);
        if (vert >= 0 && vert <= 2)
            align = (align & ~Qt::AlignVertical_Mask) |
                    (vert == 0 ? Qt::AlignTop : vert == 1 ? Qt::AlignBottom : Qt::AlignVCenter);
        c.alignment = align;
        c.typeTag = ini.ReadInteger(section, key(c, "_Type"), 0);
        if (const int w = ini.ReadInteger(section, key(c, "_Width"), 0); w != 0)
            c.width = w;
        if (allVisible) {
            c.visible = true;
            c.readOnly = false;
        } else {
            c.visible = ini.ReadBool(section, key(c, tenderSide ? "_ZBVisibled" : "_TBVisibled"), false);
            c.readOnly = ini.ReadBool(section, key(c, tenderSide ? "_ZBLock" : "_TBLock"), false);
        }
    }
    // The lock and identity columns are found by their design captions
    // wherever the settings put them.
    int lock = 100, identity = 100;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (grid.Column(i).designCaption.compare(QStringLiteral("flaglock"), Qt::CaseInsensitive) == 0)
            lock = i;
        else if (grid.Column(i).designCaption.compare(QStringLiteral("uid"), Qt::CaseInsensitive) == 0)
            identity = i;
    }
    grid.LockColumn = lock;
    for (TDataControl* v : views)
        if (v)
            v->SetKeyPositions(lock, identity);
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TNumberKind kind = TNumberKind::None;
        for (TDataControl* v : views)
            if (v && kind == TNumberKind::None)
                kind = v->NumberKindAt(i);
        grid.Column(i).number = kind;
    }
    grid.EndUpdate();
}

} // namespace kv
