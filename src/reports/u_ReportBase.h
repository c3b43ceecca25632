#pragma once
// The reports around the engine: a report fills the data set "Dataset" of
// its template from the project and sets the report variables; the
// registry creates reports by the name of their data set.

#include "reports/u_ReportEngine.h"
#include "core/u_Prompt.h"
#include "store/uKVXmlData.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

// A template with its report variables and data, ready to render.
struct TLoadedReport {
    TFr3Template report;
    TReportData data;
};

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
    // Every data set of the report, main one first: "Dataset" through
    // FillDataSet; reports with detail or price-list sets add theirs.
    virtual void FillDataSets(TReportData& data);

    // The template (an empty A4 report when it is missing and
    // `missingIsEmpty`, for designing a new one), its pictures, the
    // variables and the data. Throws EFr3Error for a missing or broken
    // template.
    TLoadedReport LoadReport(bool missingIsEmpty = false);
    // Loads and renders to `pdf`; the number of pages.
    int ExportToPDF(const std::filesystem::path& pdf);

    const std::filesystem::path& TemplatePath() const { return templatePath_; }

protected:
    std::filesystem::path templatePath_;
    TKVDataBase* subProject_ = nullptr;
    std::string section_;
    TKVXmlDataBase* project_ = nullptr;
};

// 工程信息数据集: the basic information of the sub-project.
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

// The program's list (reset by the report commands).
TProducedPdfs& ProducedPdfs();

enum class TReportMode { Preview = 0, Print = 1, Pdf = 2, PdfPrinter = 3 };

// The template objects "Picture1" and "Picture2" get a plain white picture
// of the size of the first page.
void FillBackPictures(TFr3Template& report);
// Notes go into the object "Rich1": a memo gets the plain text and a line
// break, a rich-text object the rich text. False when there is no such object.
bool PutNotes(TFr3Template& report, const std::string& plainText, const std::string& richText);

// What a report run needs from the windows around it.
class IReportHost {
public:
    virtual ~IReportHost() = default;
    virtual IUserPrompt& Prompt() = 0;
    virtual bool MaintenanceMode() = 0;
    virtual std::filesystem::path ProgramFolder() = 0;
    // The text of the 投标说明 (bid) or 招标说明 (tender) editor, plain or rich.
    virtual std::string Notes(bool bidNotes, bool asText) = 0;
    // Shows a rendered report; returns when the viewer is closed.
    virtual void ShowPdf(const std::filesystem::path& pdf) = 0;
    // Prints, asking for the printer when `askPrinter`; false when nothing was printed.
    virtual bool Print(TLoadedReport& report, bool askPrinter) = 0;
    // The designer over a loaded report, saving to `templatePath`.
    virtual void Design(TLoadedReport& report, const std::filesystem::path& templatePath) = 0;
};

// Runs the report of `dataSetName` (any letter case) over `templatePath`:
// in maintenance mode the designer; otherwise a preview (rendered to the
// next numbered PDF, shown, and deleted when the viewer closes), printing
// (the printer is asked for when the count is 0 or less), or the next
// numbered PDF (modes 2 and 3: we print to PDF ourselves, so the PDF
// printer mode writes the file directly). A count above 1 in mode 2 marks
// a file of a batch, where a missing template is skipped silently; mode 3
// skips it too. The notes data set JBXXEX previews, prints and designs
// 表2-2 填表说明 and 表2-3 总说明 with the notes, and makes no files.
// The produced file, or nothing.
std::optional<std::filesystem::path> RunReport(TProducedPdfs& produced, IReportHost& host, TKVDataBase* subProject,
                                               TKVXmlDataBase* project, const std::string& dataSetName,
                                               const std::filesystem::path& templatePath, int count, TReportMode mode,
                                               const std::string& section);

// The data set a template's ".rpm" beside it names ([DataSet] Token); empty without.
std::string ReportToken(const std::filesystem::path& templatePath);
// The data set of a report known by its title (the part of the template's
// name after its first blank) when no ".rpm" names one; empty for others.
std::string ReportDataSetOfTitle(const std::string& templateName, bool bidSide);

// The program's registry, with every data-set name in its order.
TReportFactory& ReportRegistry();

} // namespace kv
