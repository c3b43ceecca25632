#pragma once
// The reports around the engine: a report fills the data set "Dataset" of
// its template from the project and sets the report variables; the
// registry creates reports by the name of their data set.

#include "reports/u_ReportEngine.h"
#include "shell/u_Prompt.h"
#include "store/uKVXmlData.h"

#include <filesystem>
#include <functional>
#include <optional>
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

// The PDF files produced since the last batch began, numbered from 1 in
// their folder.
struct TProducedPdfs {
    std::filesystem::path folder;
    int count = 0;
    std::vector<std::filesystem::path> files;
    void Clear() {
        count = 0;
        files.clear();
    }
};

enum class TReportMode { Preview = 0, Print = 1, Pdf = 2, PdfPrinter = 3 };

// Runs the report of `dataSetName` (any letter case) over `templatePath`.
// Preview, PDF and the PDF printer all render the next numbered PDF (there
// is no virtual printer; the caller shows a preview's file). A count above 1
// marks a file of a batch, where a missing template is skipped silently.
// The produced file, or nothing (after saying why, outside a batch).
std::optional<std::filesystem::path> RunReport(TProducedPdfs& produced, IUserPrompt& prompt, TKVDataBase* subProject,
                                               TKVXmlDataBase* project, const std::string& dataSetName,
                                               const std::filesystem::path& templatePath, int count, TReportMode mode,
                                               const std::string& section);

// The program's registry, with every data-set name in its order. Names whose
// report is not written yet raise "Impl [name] not exist." when created.
TReportFactory& ReportRegistry();

} // namespace kv
