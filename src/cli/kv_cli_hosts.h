#pragma once
// What the headless commands give the parts that expect windows around
// them: a GUI application for fonts and painting, a report host that shows
// and prints nothing, and a check host with the project's rate choices.

#include "checks/u_CheckCore.h"
#include "shell/project/u_Workspace.h"
#include "core/u_Rtf.h"

#ifdef KVBD_HAVE_REPORTS
#include "reports/u_ReportBase.h"
#endif

namespace kv::cli {

// The checks' host without windows: nothing to save or reload; the rate
// page's choices are those the project's FLSZ.ini holds.
class TWorkspaceCheckHost : public ICheckHost {
public:
    explicit TWorkspaceCheckHost(const TProjectWorkspace& ws) : ws_(ws) {}
    void SaveGrids(bool) override {}
    void LoadGrids() override {}
    std::string GetTaxRegion() override { return ws_.rateArea; }
    std::string GetProjectCategory() override { return ws_.rateClass; }
    std::string GetProjectNature() override { return ws_.rateNature; }

private:
    const TProjectWorkspace& ws_;
};

#ifdef KVBD_HAVE_REPORTS
// Fonts and painting need a GUI application, without a screen.
void NeedGuiApplication();

// Reports without windows: nothing is shown, printed or designed; the notes
// are the project's own.
class THeadlessReportHost : public IReportHost {
public:
    THeadlessReportHost(IUserPrompt& prompt, std::filesystem::path programFolder, const TProjectWorkspace& ws)
        : prompt_(prompt), programFolder_(std::move(programFolder)), ws_(ws) {}
    IUserPrompt& Prompt() override { return prompt_; }
    bool MaintenanceMode() override { return false; }
    std::filesystem::path ProgramFolder() override { return programFolder_; }
    std::string Notes(bool bidNotes, bool asText) override {
        const std::string& stored = bidNotes ? ws_.bidNotes : ws_.tenderNotes;
        return asText ? NotesText(stored) : stored;
    }
    void ShowPdf(const std::filesystem::path&) override {}
    bool Print(TLoadedReport&, bool) override { return false; }
    void Design(TLoadedReport&, const std::filesystem::path&) override {}

private:
    IUserPrompt& prompt_;
    std::filesystem::path programFolder_;
    const TProjectWorkspace& ws_;
};
#endif

} // namespace kv::cli
