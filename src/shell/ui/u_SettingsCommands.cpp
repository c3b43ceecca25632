#include "shell/ui/u_SettingsCommands.h"

#include "shell/project/u_LifeCycle.h"
#include "core/u_Global.h"
#include "shell/ui/u_FrmSetMenu.h"
#include "shell/ui/u_FrmSetTabSheet.h"
#include "shell/ui/u_SettingsHost.h"

namespace kv {

void MenuSettingsCommand(QMenuBar* menuBar, QToolBar* toolBar, QWidget* parent,
                         const std::function<void()>& reapply) {
    TfrmMenu window(menuBar, toolBar, Folders().programFolder / "MenuSet.ini", parent);
    if (window.exec() == QDialog::Accepted && reapply)
        reapply();
}

void PageSettingsCommand(IProjectHost* host, bool maintenance, IUserPrompt& prompt,
                         QWidget* parent) {
    if (!maintenance) {
        prompt.Info("不处于二次开发状态下，不能进行列设置！", "提示");
        return;
    }
    auto* settings = dynamic_cast<ISettingsHost*>(host);
    if (!settings) {
        prompt.Info("请先打开工程项目，再进行插页设置。", "提示");
        return;
    }
    if (TfrmSetTabSheet::Open(settings->PageControl(), Folders().programFolder / "Config.ini",
                              parent))
        settings->ReapplyPageSettings();
}

void ColumnSettingsCommand(IProjectHost* host, IUserPrompt& prompt) {
    auto* settings = dynamic_cast<ISettingsHost*>(host);
    if (!settings) {
        prompt.Info("请先打开工程项目，再进行列设置。", "提示");
        return;
    }
    settings->EditFocusedGridColumns();
}

} // namespace kv
