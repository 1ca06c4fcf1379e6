#include "browser/listing/window/address_lookup.h"

#include "base/worker.h"
#include "exui/ui_handover.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace shell {
namespace {

// Drops every click, key and wheel turn that reaches the application.
class InputBlocker final : public QObject {
public:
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

// The lookups under way, each on a worker of its own. A lookup may outlive
// the wait for it (it has 15 s, the wait less); the application's end stops
// those still running, which cancels their fetch, and joins them. Called on
// the UI thread only.
class Lookups final : public QObject {
public:
    explicit Lookups(QObject* application) : QObject(application) {}
    ~Lookups() override { jobs_.clear(); }

    // False when no thread could be had.
    [[nodiscard]] bool start(std::function<void(std::stop_token)> work) {
        // The lookups that have ended have only their return left.
        jobs_.remove_if([](const Job& job) { return job.ended->load(); });
        Job& job = jobs_.emplace_back();
        const bool started = job.worker.start(
            "quorvel-lookup", [ended = job.ended, work = std::move(work)](std::stop_token stop) {
                work(stop);
                *ended = true;
            });
        if (!started) jobs_.pop_back();
        return started;
    }

private:
    struct Job {
        std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
        base::Worker worker;
    };
    std::list<Job> jobs_;
};

// The application's, made on the first lookup and ended with it.
Lookups& lookups() {
    static QPointer<Lookups> running;
    if (!running) running = new Lookups(qApp);
    return *running;
}

}  // namespace

platform::Text lookUpAudioAddress(const platform::Text& songId,
                                  std::chrono::milliseconds patience) {
    auto pending = std::make_shared<Pending>();
    const bool started = lookups().start([pending, songId](std::stop_token stop) {
        platform::Text address = listing::resolveDownloadAddress(songId, stop);
        std::lock_guard lock(pending->mutex);
        pending->answer = std::move(address);
    });
    if (!started) return {};  // no thread: as when the service answers nothing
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
        if (answered() || waited.elapsed() >= patience.count()) loop.quit();
    });
    poll.start(10);
    if (!answered()) loop.exec();
    QApplication::restoreOverrideCursor();

    std::lock_guard lock(pending->mutex);
    return pending->answer.value_or(platform::Text());
}

bool lookUpAudioAddressLater(const platform::Text& songId, QObject* context,
                             std::function<void(platform::Text)> answered) {
    // Dropped, never run, when the context is gone by the time the answer
    // comes.
    return lookups().start([poster = exui::UiHandover::of(context)->poster(), songId,
                            answered = std::move(answered)](std::stop_token stop) {
        platform::Text address = listing::resolveDownloadAddress(songId, stop);
        poster([answered, address = std::move(address)] { answered(address); });
    });
}

}  // namespace shell
