/*
 * Resolves a song's download address on a detached thread, in a waiting and a non-waiting form.
 * lookUpAudioAddress keeps the UI thread in a local event loop, with input blocked, until the
 * answer is there or the patience runs out. lookUpAudioAddressLater returns at once and has the
 * answer delivered through the application's event queue.
 */
#include "browser/shell/address_lookup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace shell {
namespace {

// Drops every click, key and wheel turn that reaches the application.
class InputBlocker final : public QObject {
public:
    // A filter on the application object sees events before the widgets they are meant for. It
    // stays in place for the life of this object.
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                // True ends the event's delivery. Paint and timer events fall to the default
                // branch, so windows still redraw and the poll timer below still fires.
                return true;
            default:
                return false;
        }
    }
};

// The answer, handed from the lookup's thread to the waiting UI thread.
struct Pending {
    std::mutex mutex;
    std::optional<platform::Text> answer;
};

}  // namespace

platform::Text lookUpAudioAddress(const platform::Text& songId,
                                  std::chrono::milliseconds patience) {
    // Shared with the thread, which may still be running after the wait has timed out and then
    // writes its late answer here without harm to this function's locals.
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, songId] {
            // Resolved before the lock is taken, so that the UI thread's polls never wait for the
            // lookup itself.
            platform::Text address = listing::resolveDownloadAddress(songId);
            std::lock_guard lock(pending->mutex);
            pending->answer = std::move(address);
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread: as when the service answers nothing
    }
    auto answered = [&] {
        std::lock_guard lock(pending->mutex);
        return pending->answer.has_value();
    };

    const InputBlocker blocker;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Checked every 10 ms: with a patience of 50 ms and no answer, the loop quits at the first
        // tick at or after 50.
        if (answered() || waited.elapsed() >= patience.count()) loop.quit();
    });
    poll.start(10);
    if (!answered()) loop.exec();
    QApplication::restoreOverrideCursor();

    // An answer that came just after the last poll is still returned; without one the result is
    // empty.
    std::lock_guard lock(pending->mutex);
    return pending->answer.value_or(platform::Text());
}

bool lookUpAudioAddressLater(const platform::Text& songId, QObject* context,
                             std::function<void(platform::Text)> answered) {
    QPointer<QObject> target = context;
    try {
        std::thread([target, songId, answered = std::move(answered)] {
            platform::Text address = listing::resolveDownloadAddress(songId);
            // Queued to the application object, which outlives the window:
            // the context may be gone by the time the answer comes.
            QMetaObject::invokeMethod(
                qApp,
                [target, answered, address = std::move(address)] {
                    // Checked on the application object's thread right before the call, so a
                    // context destroyed while the lookup ran means the answer is dropped.
                    if (target) answered(address);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started, so the callback will not be called.
        return false;
    }
    return true;
}

}  // namespace shell
