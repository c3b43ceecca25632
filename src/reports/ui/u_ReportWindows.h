#pragma once
// The windows a report run uses: the PDF reader for previews, the printer
// (with its dialog when asked) and the designer.

#include "reports/u_ReportBase.h"

#include <functional>

class QWidget;

namespace kv {

class TReportWindows : public IReportHost {
public:
    using TNotes = std::function<std::string(bool bidNotes, bool asText)>;
    TReportWindows(IUserPrompt& prompt, bool maintenance, std::filesystem::path programFolder, TNotes notes,
                   QWidget* parent);

    IUserPrompt& Prompt() override { return prompt_; }
    bool MaintenanceMode() override { return maintenance_; }
    std::filesystem::path ProgramFolder() override { return programFolder_; }
    std::string Notes(bool bidNotes, bool asText) override;
    void ShowPdf(const std::filesystem::path& pdf) override;
    bool Print(TLoadedReport& report, bool askPrinter) override;
    void Design(TLoadedReport& report, const std::filesystem::path& templatePath) override;

private:
    IUserPrompt& prompt_;
    bool maintenance_;
    std::filesystem::path programFolder_;
    TNotes notes_;
    QWidget* parent_;
};

} // namespace kv
