#pragma once
// The project window's questions as dialogs.

#include "editing/ui/ut_Child.h"
#include "shell/ui/u_MessagePrompt.h"

namespace kv {

class TChildDialogs : public IChildPrompt {
public:
    explicit TChildDialogs(QWidget* parent) : boxes_(parent), parent_(parent) {}
    void Info(const std::string& t, const std::string& c = "提示") override { boxes_.Info(t, c); }
    void Warning(const std::string& t, const std::string& c = "警告") override { boxes_.Warning(t, c); }
    TPromptButton OkCancel(const std::string& t, const std::string& c = "提示") override { return boxes_.OkCancel(t, c); }
    TPromptButton YesNoCancel(const std::string& t, const std::string& c = "提示") override {
        return boxes_.YesNoCancel(t, c);
    }
    TPromptButton YesNo(const std::string& t, const std::string& c = "提示", bool n = false) override {
        return boxes_.YesNo(t, c, n);
    }
    std::optional<std::string> AskSubProjectName(const std::string& proposed) override;
    std::optional<std::string> AskPassword() override;
    std::optional<std::filesystem::path> ChooseImportFile(const std::string& defaultExtension,
                                                          const std::string& filter) override;
    std::optional<std::filesystem::path> ChooseFolder(const std::string& caption) override;
    std::optional<std::filesystem::path> ChooseTemplateFile(bool save, const std::filesystem::path& folder,
                                                            const std::string& extension) override;
    IProgressWindow& Progress() override;
    bool EditAttributes(TPrjAttri& attri) override;

private:
    TMessagePrompt boxes_;
    QWidget* parent_;
    std::unique_ptr<IProgressWindow> progress_;
};

} // namespace kv
