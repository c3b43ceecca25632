#include "cli/kv_cli_hosts.h"

#include <QGuiApplication>

namespace kv::cli {

void NeedGuiApplication() {
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char arg0[] = "kvbd-cli";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace kv::cli
