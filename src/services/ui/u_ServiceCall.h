#pragma once
// Runs a service call on a worker thread while the window keeps painting:
// the window is disabled and shows the wait cursor until the call returns
// (the client's own timeouts bound the wait). The call's exception, if any,
// is raised again on the window thread.

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

namespace kv {

template <class F> auto RunServiceCall(QWidget* window, F&& call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::optional<R> result;
    std::exception_ptr error;
    QEventLoop loop;
    QPointer<QWidget> guard(window);
    if (window)
        window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            result.emplace(call());
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input waits; painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guard)
        guard->setEnabled(true);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// Marks a window busy (its close button then does nothing) for a scope.
class TBusyScope {
public:
    explicit TBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyScope() { flag_ = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& flag_;
};

} // namespace kv
