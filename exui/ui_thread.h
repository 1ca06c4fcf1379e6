// Every call of the widget pack may come from any thread: off the UI thread it
// runs on the UI thread and returns once it is in effect, so a caller on a
// worker thread sees its changes land in the order it made them.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <type_traits>
#include <utility>

namespace exui {

// True once the application has begun to quit: calls from other threads then
// return at once with a default result instead of waiting for a UI thread
// that no longer runs its event loop.
[[nodiscard]] bool uiClosing();
void markUiClosing();

// Waits on the UI thread, processing the windows' events all the while; ends
// at the first check after the time has passed.
void waitProcessingEvents(int milliseconds);

// Runs a call on the UI thread and returns once it has run, or once the
// event loop has thrown it away unrun because the program is ending. The
// hand-over goes through a mutex and a condition variable of the standard
// library, so that ThreadSanitizer sees its order as it is; Qt's own blocking
// queued call waits on a semaphore that the sanitizer cannot see.
void runOnUiThread(QCoreApplication* app, const std::function<void()>& call);

template <class F>
auto onUiThread(F&& f) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return f();
    if (uiClosing()) return Result();
    if constexpr (std::is_void_v<Result>) {
        runOnUiThread(app, [&] { f(); });
    } else {
        Result result{};
        runOnUiThread(app, [&] { result = f(); });
        return result;
    }
}

}  // namespace exui
