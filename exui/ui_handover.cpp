#include "exui/ui_handover.h"

#include <QPointer>

#include <mutex>
#include <utility>
#include <vector>

namespace exui {

struct UiHandover::Queue {
    std::mutex lock;
    std::vector<std::function<void()>> calls;
    // Cleared under the lock before the hand-over is destroyed, so that no
    // worker emits on an object that is going.
    UiHandover* target = nullptr;

    void post(std::function<void()> call) {
        std::lock_guard hold(lock);
        if (!target) return;
        const bool first = calls.empty();
        calls.push_back(std::move(call));
        if (first) emit target->callsPosted();
    }
};

UiHandover::UiHandover(QObject* owner) : QObject(owner), queue_(std::make_shared<Queue>()) {
    queue_->target = this;
    connect(this, &UiHandover::callsPosted, this, &UiHandover::runPosted, Qt::QueuedConnection);
}

UiHandover::~UiHandover() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard hold(queue_->lock);
        queue_->target = nullptr;
        dropped.swap(queue_->calls);
    }
    // Freed here, on the UI thread, outside the lock.
}

void UiHandover::post(std::function<void()> call) { queue_->post(std::move(call)); }

UiHandover::Poster UiHandover::poster() {
    return [queue = queue_](std::function<void()> call) { queue->post(std::move(call)); };
}

UiHandover* UiHandover::of(QObject* owner) {
    if (auto* handover = owner->findChild<UiHandover*>(QString(), Qt::FindDirectChildrenOnly))
        return handover;
    return new UiHandover(owner);
}

void UiHandover::runPosted() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard hold(queue_->lock);
        due.swap(queue_->calls);
    }
    // A call may end the owner, and this with it: what follows is dropped.
    const QPointer<UiHandover> alive(this);
    for (const std::function<void()>& call : due) {
        call();
        if (!alive) return;
    }
}

}  // namespace exui
