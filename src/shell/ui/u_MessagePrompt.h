#pragma once
// Message boxes of the program: top-most, owned by the application.

#include "core/u_Prompt.h"

class QWidget;

namespace kv {

class TMessagePrompt : public IUserPrompt {
public:
    explicit TMessagePrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void Info(const std::string& text, const std::string& caption = "提示") override;
    void Warning(const std::string& text, const std::string& caption = "警告") override;
    TPromptButton OkCancel(const std::string& text, const std::string& caption = "提示") override;
    TPromptButton YesNoCancel(const std::string& text, const std::string& caption = "提示") override;
    TPromptButton YesNo(const std::string& text, const std::string& caption = "提示",
                        bool noByDefault = false) override;

private:
    QWidget* parent_;
};

} // namespace kv
