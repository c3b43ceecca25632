#include "shell/ui/u_MessagePrompt.h"

#include <QMessageBox>

namespace kv {
namespace {

QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
                                const std::string& caption, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton preset) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setDefaultButton(preset);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

TPromptButton ToButton(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return TPromptButton::Ok;
    case QMessageBox::Yes: return TPromptButton::Yes;
    case QMessageBox::No: return TPromptButton::No;
    default: return TPromptButton::Cancel;
    }
}

} // namespace

void TMessagePrompt::Info(const std::string& text, const std::string& caption) {
    Ask(parent_, QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessagePrompt::Warning(const std::string& text, const std::string& caption) {
    Ask(parent_, QMessageBox::Warning, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

TPromptButton TMessagePrompt::OkCancel(const std::string& text, const std::string& caption) {
    return ToButton(Ask(parent_, QMessageBox::Question, text, caption,
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok));
}

TPromptButton TMessagePrompt::YesNoCancel(const std::string& text, const std::string& caption) {
    return ToButton(Ask(parent_, QMessageBox::Question, text, caption,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes));
}

TPromptButton TMessagePrompt::YesNo(const std::string& text, const std::string& caption,
                                    bool noByDefault) {
    return ToButton(Ask(parent_, QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                        noByDefault ? QMessageBox::No : QMessageBox::Yes));
}

} // namespace kv
