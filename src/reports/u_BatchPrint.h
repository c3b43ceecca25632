#pragma once
// Batch printing without the window: the report lists of the two sides with
// their numbers, which reports each node of the project tree shows, running
// one report by name, the other-specialty attachments, and the assembly of
// a tender or bid file's one PDF with a bookmark per sub-project and report.

#include "reports/u_PdfTools.h"
#include "reports/u_ReportBase.h"
#include "core/u_Global.h"
#include "core/u_Prompt.h"
#include "store/uKVXmlData.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The bid side's entry that is the other-specialty attachments, not a template.
inline constexpr const char* kOtherSpecialtyReport = "表3-19 其他专业项目组价明细";

// The number of a report named "表<group>-<number> <title>": the 5th and 6th
// byte of its GBK text, trimmed; -1 when they are no number.
int ReportNumber(const std::string& name);
// The templates of a report folder (".fr3" in any letter case) by name
// without extension, in the order of their numbers (equal numbers keep
// their order by name).
std::vector<std::string> ReportNamesIn(const std::filesystem::path& folder);

enum class TPrintNode { Project, SubProject, OtherSpecialty };
// The reports of a side's list that a node of the tree shows: the project
// numbers up to 2 (bid) or 1 (tender), a sub-project 3 to 18 (bid) or
// above 1 (tender), the other-specialty node number 19 (bid).
std::vector<std::string> NodeReports(const std::vector<std::string>& names, TPrintNode node, bool bidList);

struct TBatchProject {
    IReportHost* host = nullptr;
    TKVXmlDataBase* project = nullptr;
    std::vector<std::unique_ptr<TSPrjData>>* subProjects = nullptr;
    bool tenderSide = false;
    std::string projectName;
    std::filesystem::path programFolder;
    std::filesystem::path projectsFolder; // 我的工程: the notes PDFs, OtherPrj.PDF
    std::filesystem::path workFolder;     // the unpacked project: the attachments
    std::filesystem::path scratchFolder;  // emptied work room of the assembly
    TSetSettings set;
};

class TBatchPrint {
public:
    explicit TBatchPrint(TBatchProject project);

    // The two lists: the tender list on the tender side only; the bid list
    // with the other-specialty entry when the project has attachments.
    const std::vector<std::string>& TenderNames() const { return tenderNames_; }
    const std::vector<std::string>& BidNames() const { return bidNames_; }
    // The nodes of the tree in order: the project, each sub-project, and the
    // other-specialty node on the bid side.
    std::vector<std::pair<TPrintNode, int>> Nodes() const;

    // Runs one report of a side's folder for a sub-project (-1: none): the
    // ".rpm" token or else the data set of its title; a report with
    // neither does nothing. Errors of the report pass through.
    std::optional<std::filesystem::path> RunOne(const std::string& name, bool bidSide, int subProject,
                                                TReportMode mode, int count);
    TProducedPdfs& Produced() { return produced_; }

    // The other-specialty attachments as 我的工程/OtherPrj.PDF (one file
    // copied, several merged); nothing without attachments, or after saying
    // "合并其他专业项目报表失败，请重试！".
    std::optional<std::filesystem::path> MergeAttachments(IUserPrompt& prompt);

    // The one PDF of a tender or bid file: the notes PDF first (BZSM), every
    // report of every node in tree order, 投标函附录.pdf after the second
    // file (TBHFL), merged into `target` with bookmarks, the attachments
    // appended. A report that fails is left out. False after saying why.
    bool Assemble(const std::filesystem::path& target, IUserPrompt& prompt, IProgressWindow& progress);

private:
    TBatchProject p_;
    std::vector<std::string> tenderNames_, bidNames_;
    TProducedPdfs produced_;
};

} // namespace kv
