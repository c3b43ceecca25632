#include "core/u_Prompt.h"

namespace kv {

TPromptButton TScriptedPrompt::Next(TPromptButton fallback) {
    if (answers_.empty())
        return fallback;
    const TPromptButton b = answers_.front();
    answers_.pop_front();
    return b;
}

void TScriptedPrompt::Info(const std::string& text, const std::string& caption) {
    shown_.push_back({"info", text, caption});
}

void TScriptedPrompt::Warning(const std::string& text, const std::string& caption) {
    shown_.push_back({"warning", text, caption});
}

TPromptButton TScriptedPrompt::OkCancel(const std::string& text, const std::string& caption) {
    shown_.push_back({"okcancel", text, caption});
    return Next(TPromptButton::Cancel);
}

TPromptButton TScriptedPrompt::YesNoCancel(const std::string& text, const std::string& caption) {
    shown_.push_back({"yesnocancel", text, caption});
    return Next(TPromptButton::Cancel);
}

TPromptButton TScriptedPrompt::YesNo(const std::string& text, const std::string& caption, bool) {
    shown_.push_back({"yesno", text, caption});
    return Next(TPromptButton::No);
}

} // namespace kv
