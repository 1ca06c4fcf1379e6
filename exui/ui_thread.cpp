#include "exui/ui_thread.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace exui {
namespace {
std::atomic<bool> closing{false};
}

bool uiClosing() { return closing.load(); }
void markUiClosing() { closing.store(true); }

namespace {

// Held by the caller while it posts a call, and taken by the call before it
// reads anything that the caller made: what the caller wrote comes first.
std::mutex posting;

struct HandOver {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void finish() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

}  // namespace

void runOnUiThread(QCoreApplication* app, const std::function<void()>& call) {
    auto handOver = std::make_shared<HandOver>();
    // Finishes the hand-over when the posted call is gone, run or thrown away.
    std::shared_ptr<void> gone(nullptr, [handOver](void*) { handOver->finish(); });
    {
        std::lock_guard lock(posting);
        QMetaObject::invokeMethod(
            app,
            [&call, handOver, gone] {
                { std::lock_guard wait(posting); }
                call();
                handOver->finish();
            },
            Qt::QueuedConnection);
        gone.reset();
    }
    handOver->wait();
}

void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace exui
