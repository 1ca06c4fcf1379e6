// The one way a worker's result reaches the UI thread. A worker hands over a
// call from any thread without waiting; the UI thread runs it once, in the
// order handed over, while the hand-over's owner lives; once the owner is
// gone, calls handed over are dropped.
//
// The calls travel through a queue under a mutex of the standard library and
// are run and freed on the UI thread. A call queued with
// QMetaObject::invokeMethod was run on the UI thread and then freed on the
// worker's thread, which drops Qt's last reference to it; Qt's atomics order
// the two, but ThreadSanitizer cannot see them and reported a race.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace exui {

class UiHandover final : public QObject {
    Q_OBJECT

public:
    // Lives on the thread of `owner` (the UI thread) and is deleted with it.
    explicit UiHandover(QObject* owner);
    ~UiHandover() override;

    // From any thread: `call` runs on the UI thread, unless the owner is gone
    // by then.
    void post(std::function<void()> call);

    // A hand-over that may be kept past the owner's end (by a worker that
    // outlives its window): calls through it after the owner is gone are
    // dropped, never run.
    using Poster = std::function<void(std::function<void()>)>;
    [[nodiscard]] Poster poster();

    // The hand-over that `owner` carries, made on first use. UI thread only.
    [[nodiscard]] static UiHandover* of(QObject* owner);

signals:
    // Emitted once for what is waiting; its queued connection wakes the UI
    // thread.
    void callsPosted();

private:
    struct Queue;
    void runPosted();
    std::shared_ptr<Queue> queue_;
};

}  // namespace exui
