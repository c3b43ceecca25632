#pragma once
// 符合性检查报表: one row per finding of the stored check runs, with where it
// was found and the name of the check that found it.

#include "checks/u_CheckResultStore.h"
#include "reports/u_ReportBase.h"

#include <filesystem>
#include <string>

namespace kv {

class TCheckReport : public TReportBase {
public:
    // The names of the checks come from the rule files under
    // `programFolder` of the side; the findings from `store`.
    TCheckReport(std::filesystem::path programFolder, bool tenderSide,
                 const TCheckResultStore& store = CheckResultStore());

    // 项目名称, 检查描述, 行号, 编码, 名称, 填报值, 计算值: from the run over the
    // whole project only its basic-information findings, from the
    // sub-projects' runs everything else.
    void FillDataSet(TReportDataSet& dataSet) override;

private:
    std::filesystem::path programFolder_;
    bool tenderSide_;
    const TCheckResultStore& store_;
};

// The template: 检查报表\符合性检查报表.fr3 under the program folder.
std::filesystem::path CheckReportTemplate(const std::filesystem::path& programFolder);

} // namespace kv
