#pragma once
// The main window's commands 菜单设置, 插页设置 and 列设置.

#include <functional>

class QMenuBar;
class QToolBar;
class QWidget;

namespace kv {

class IProjectHost;
class IUserPrompt;

// The menu settings window over both bars; after 确定 `reapply` shows the
// current state with the new settings.
void MenuSettingsCommand(QMenuBar* menuBar, QToolBar* toolBar, QWidget* parent,
                         const std::function<void()>& reapply);
// Outside maintenance mode only the message; else the page settings
// window over the project window's pages, applied after 确定.
void PageSettingsCommand(IProjectHost* host, bool maintenance, IUserPrompt& prompt,
                         QWidget* parent);
// The column settings of the project window's last focused grid.
void ColumnSettingsCommand(IProjectHost* host, IUserPrompt& prompt);

} // namespace kv
