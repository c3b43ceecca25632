#pragma once
// The application object: shows an exception that reaches the event loop
// instead of ending the program.

#include <QApplication>

namespace kv {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text shown for an exception that reached the event loop.
inline constexpr const char* kUnexpectedError =
    "软件发生一个异常，请重新尝试。如果问题还存在，请与软件供应商联系！";

} // namespace kv
