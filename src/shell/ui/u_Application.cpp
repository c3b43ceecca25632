#include "shell/ui/u_Application.h"

#include "core/u_Global.h"
#include "shell/ui/u_MessagePrompt.h"

#include <exception>

namespace kv {

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        WriteLog(std::string("未处理的异常：") + e.what());
    } catch (...) {
        WriteLog("未处理的异常");
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    TMessagePrompt(activeWindow()).Info(kUnexpectedError, "提示");
    return false;
}

} // namespace kv
