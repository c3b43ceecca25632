#pragma once
// The reports around the engine: a report fills the data set "Dataset" of
// its template from the project and sets the report variables; the
// registry creates reports by the name of their data set.

#include "reports/u_ReportEngine.h"
#include "store/uKVXmlData.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class TReportBase {
public:
    virtual ~TReportBase() = default;

    void SetupReport(std::filesystem::path templatePath, TKVDataBase* subProject, std::string section,
                     TKVXmlDataBase* project);

    // BDMC: the section name; one variable per basic-information row of the
    // project named by its 引用号, holding its 内容.
    virtual void SetReportVariables(TReportData& data);
    // The rows of "Dataset"; the base report has none.
    virtual void FillDataSet(TReportDataSet& dataSet);

    // Loads the template, the variables and the data, and renders to `pdf`;
    // the number of pages. Throws EFr3Error for a missing or broken template.
    int ExportToPDF(const std::filesystem::path& pdf);

    const std::filesystem::path& TemplatePath() const { return templatePath_; }

protected:
    std::filesystem::path templatePath_;
    TKVDataBase* subProject_ = nullptr;
    std::string section_;
    TKVXmlDataBase* project_ = nullptr;
};

// 工程信息数据集: the project's basic information.
class TJBXXReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;
};

using TReportCreator = std::function<std::unique_ptr<TReportBase>()>;

class TReportFactory {
public:
    struct TPair {
        std::string name;
        TReportCreator create;
        std::string description;
    };
    void RegisterReport(std::string name, TReportCreator create, std::string description);
    // The first entry named exactly `name`; "Impl [name] not exist." otherwise.
    std::unique_ptr<TReportBase> CreateReport(const std::string& name) const;
    int ReportCount() const { return static_cast<int>(entries_.size()); }
    const TPair& ReportEntry(int index) const { return entries_.at(static_cast<size_t>(index)); }

private:
    std::vector<TPair> entries_;
};

// The program's registry, with every data-set name in its order. Names whose
// report is not written yet raise "Impl [name] not exist." when created.
TReportFactory& ReportRegistry();

} // namespace kv
