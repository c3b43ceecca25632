#include "evaluation/u_SetEvaluate.h"

#include "core/u_FileUtil.h"
#include "core/u_PublicFun.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace kv {
namespace {

bool IsMaterials(TTableId table) {
    return table == TTableId::ZYCL;
}

std::size_t Slot(TTableId table) {
    for (std::size_t i = 0; i < kEvaluationTables.size(); ++i)
        if (kEvaluationTables[i] == table)
            return i;
    throw std::invalid_argument("not a table of the evaluation");
}

std::string UidOf(const TDataItem& item) {
    // Every layout of the five tables begins with the row's UID.
    TGuid g;
    std::memcpy(g.data(), item.Data(), g.size());
    return GuidToString(g);
}

std::string Text(const TDataItem& item, const char* field) {
    return std::get<std::string>(item.Get(field));
}

bool TakesPart(TTableId table, const TDataItem& item) {
    return IsMaterials(table) || BillRowTakesPart(Text(item, "类别"));
}

bool MarkOf(TTableId table, const TDataItem& item) {
    return IsMaterials(table) ? static_cast<const TRCJUnitDataItem&>(item).R().InEvaluation != 0
                              : static_cast<const TFBFXDataItem&>(item).R().Mainflag != 0;
}

// Changes the mark only when its truth changes, so that a stored non-zero
// other than 1 stays as it was.
bool PutMark(TTableId table, TDataItem& item, bool mark) {
    if (MarkOf(table, item) == mark)
        return false;
    if (IsMaterials(table))
        static_cast<TRCJUnitDataItem&>(item).R().InEvaluation = mark ? 1 : 0;
    else
        static_cast<TFBFXDataItem&>(item).R().Mainflag = mark ? 1 : 0;
    return true;
}

} // namespace

bool BillRowTakesPart(const std::string& kind) {
    int n = 0;
    const char* first = kind.data();
    const char* last = first + kind.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, n);
    if (ec == std::errc() && end == last && first != last)
        return n == 8 || n == 9;
    return kind == "清" || kind == "费" || kind == "清费";
}

std::string EvaluationNumberText(double value) {
    if (value == 0 || value == EmptyNumberF || !std::isfinite(value))
        return {};
    char buf[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, value);
        if (std::strtod(buf, nullptr) == value)
            break;
    }
    std::string s = buf;
    // Plain notation for the amounts of a bill (no exponent below 1e15).
    if (s.find('e') != std::string::npos && std::fabs(value) < 1e15 && std::fabs(value) >= 1e-6) {
        std::snprintf(buf, sizeof buf, "%.6f", value);
        s = buf;
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

TEvaluationSession::TEvaluationSession(std::vector<std::unique_ptr<TSPrjData>>& subProjects,
                                       const fs::path& scratchParent)
    : subProjects_(subProjects) {
    fs::create_directories(scratchParent);
    // A folder of this session's own, so that nothing else in the scratch
    // folder is touched when it goes.
    std::string id = NewGuidString();
    id = id.substr(1, id.size() - 2);
    folder_ = scratchParent / ("evaluate-" + id);
    try {
        fs::create_directories(folder_);
        for (std::size_t i = 0; i < subProjects_.size(); ++i) {
            const TSPrjData& sub = *subProjects_[i];
            auto copy = std::make_unique<TSPrjData>(folder_, static_cast<int>(i),
                                                    sub.FileName.filename().string(), sub.Name,
                                                    sub.QdGuid, sub.SprjGuid);
            for (const TTableId t : kEvaluationTables)
                copy->DataBase->List(t).Assign(sub.DataBase->List(t));
            copies_.push_back(std::move(copy));
            auto& index = index_.emplace_back();
            for (const TTableId t : kEvaluationTables) {
                const TDataList& list = copies_.back()->DataBase->List(t);
                TUidIndex& map = index[Slot(t)];
                for (int r = 0; r < list.Count(); ++r)
                    if (TakesPart(t, *list.Item(r)))
                        map.emplace(UidOf(*list.Item(r)), r);
            }
        }
    } catch (...) {
        copies_.clear();
        RemoveFolderTree(folder_);
        throw;
    }
}

TEvaluationSession::~TEvaluationSession() {
    copies_.clear();
    RemoveFolderTree(folder_);
}

const TEvaluationSession::TUidIndex& TEvaluationSession::Index(int sub, TTableId table) const {
    return index_.at(static_cast<std::size_t>(sub))[Slot(table)];
}

std::vector<TEvaluationRow> TEvaluationSession::Rows(int sub, TTableId table) const {
    const TDataList& list = copies_.at(static_cast<std::size_t>(sub))->DataBase->List(table);
    const bool materials = IsMaterials(table);
    std::vector<TEvaluationRow> rows;
    for (int r = 0; r < list.Count(); ++r) {
        const TDataItem& item = *list.Item(r);
        if (!TakesPart(table, item))
            continue;
        TEvaluationRow row;
        row.row = r;
        row.uid = UidOf(item);
        row.marked = MarkOf(table, item);
        if (materials) {
            const auto& rec = static_cast<const TRCJUnitDataItem&>(item).R();
            row.code = Text(item, "编码");
            row.name = Text(item, "材料名称");
            row.feature = Text(item, "型号规格");
            row.quantity = rec.Quantity;
            row.price = rec.Price;
            row.limit = rec.LimitedPrice;
        } else {
            row.code = Text(item, "项目编码");
            row.name = Text(item, "项目名称");
            row.feature = Text(item, "项目特征");
            row.quantity = static_cast<const TFBFXDataItem&>(item).R().Quantity;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TEvaluationSession::SetMark(int sub, TTableId table, const std::string& uid, bool mark) {
    const TUidIndex& index = Index(sub, table);
    const auto it = index.find(uid);
    if (it == index.end())
        return false;
    PutMark(table,
            *copies_.at(static_cast<std::size_t>(sub))->DataBase->List(table).Item(it->second),
            mark);
    return true;
}

std::vector<int> TEvaluationSession::WriteBack() {
    std::vector<int> changed;
    const std::size_t n = std::min(copies_.size(), subProjects_.size());
    for (std::size_t i = 0; i < n; ++i) {
        bool any = false;
        for (const TTableId t : kEvaluationTables) {
            TDataList& target = subProjects_[i]->DataBase->List(t);
            const TDataList& copy = copies_[i]->DataBase->List(t);
            const TUidIndex& index = index_[i][Slot(t)];
            for (int r = 0; r < target.Count(); ++r) {
                TDataItem& item = *target.Item(r);
                // Rows that take no part were not shown and keep their mark.
                if (!TakesPart(t, item))
                    continue;
                const auto it = index.find(UidOf(item));
                if (it != index.end() && PutMark(t, item, MarkOf(t, *copy.Item(it->second))))
                    any = true;
            }
        }
        if (any)
            changed.push_back(static_cast<int>(i));
    }
    return changed;
}

} // namespace kv
