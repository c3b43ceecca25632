#pragma once
// Marking the bill items (主要清单) and main materials (参与评审的材料或设备)
// that take part in the bid evaluation. The marks are set on working copies
// of the five tables of every sub-project, kept in containers of their own
// under the scratch folder, and reach the project only through WriteBack,
// row by row through the UID. The evaluation window and kvbd-cli evaluate
// both work through this session.

#include "store/uKVXmlData.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

// The tables of the evaluation, in the order of the window's pages.
inline constexpr std::array<TTableId, 5> kEvaluationTables = {
    TTableId::JZGC, TTableId::JDGC, TTableId::JSGC, TTableId::CSXM, TTableId::ZYCL};

// A bill row takes part when its 类别 reads as the whole number 8 (清) or 9
// (清费), or, when it is no number at all, is exactly "清", "费" or "清费".
bool BillRowTakesPart(const std::string& kind);

// One row that takes part, as the window and the command line show it.
struct TEvaluationRow {
    int row = 0;         // position in its table
    std::string uid;     // "{...}"
    std::string code;    // 项目编码 / 编码
    std::string name;    // 项目名称 / 材料名称
    std::string feature; // 项目特征 / 型号规格
    double quantity = 0; // 数量
    double price = 0;    // 单价 (materials)
    double limit = 0;    // 限价 (materials)
    bool marked = false; // 主要清单 / 参与评审的材料或设备
};

// Empty for 0 (and the empty marker), else the number as short as it reads
// exactly: the window's 工程量, 数量, 单价 and 限价 cells.
std::string EvaluationNumberText(double value);

class TEvaluationSession {
public:
    // Makes the working copies: for each sub-project of `subProjects`, in
    // order, a sub-project over a new container of the same file name in a
    // fresh folder under `scratchParent`, holding copies of the five tables.
    // On failure the folder is removed and the error goes on to the caller.
    TEvaluationSession(std::vector<std::unique_ptr<TSPrjData>>& subProjects,
                       const std::filesystem::path& scratchParent);
    // Drops the working copies and removes their folder (never failing).
    ~TEvaluationSession();
    TEvaluationSession(const TEvaluationSession&) = delete;
    TEvaluationSession& operator=(const TEvaluationSession&) = delete;

    int Count() const { return static_cast<int>(copies_.size()); }
    const std::string& Name(int sub) const {
        return copies_.at(static_cast<std::size_t>(sub))->Name;
    }
    const std::filesystem::path& Folder() const { return folder_; }
    TSPrjData& Copy(int sub) { return *copies_.at(static_cast<std::size_t>(sub)); }

    // The rows of one table of a working copy that take part, in table order.
    std::vector<TEvaluationRow> Rows(int sub, TTableId table) const;
    // Marks or unmarks the first row taking part whose UID is `uid`; false
    // when there is none (nothing changes).
    bool SetMark(int sub, TTableId table, const std::string& uid, bool mark);

    // Carries the marks of every working copy into its sub-project: each
    // row of the four bills takes 主要清单 and each main material 参与评审的
    // 材料或设备 of the row with its UID in the copy; nothing else changes.
    // The positions of the sub-projects in which any row changed.
    std::vector<int> WriteBack();

private:
    using TUidIndex = std::unordered_map<std::string, int>;
    const TUidIndex& Index(int sub, TTableId table) const;

    std::vector<std::unique_ptr<TSPrjData>>& subProjects_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<TSPrjData>> copies_;
    // Per copy and table: UID text -> first row taking part with it.
    std::vector<std::array<TUidIndex, kEvaluationTables.size()>> index_;
};

} // namespace kv
