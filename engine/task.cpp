/*
 * Decides which state changes a task may make and keeps its byte counts in step. moveTo asks
 * canMove's table before it swaps the atomic state, which reportedStatus turns into the number a
 * query gets. keep and startOver change done and copy its size to received, the count that other
 * threads read.
 */
#include "engine/task.h"

#include "engine/xldownload.h"

#include <algorithm>

namespace engine {

bool isFinal(TaskState state) { return state == TaskState::complete || state == TaskState::failed; }

// The transitions, all of them: forward only, and none out of a final state.
bool canMove(TaskState from, TaskState to) {
    switch (from) {
        case TaskState::arrived:
            return to == TaskState::connecting || isFinal(to);
        case TaskState::connecting:
            return to == TaskState::connected || to == TaskState::downloading || isFinal(to);
        case TaskState::connected:
            return to == TaskState::downloading || isFinal(to);
        case TaskState::downloading:
            return isFinal(to);
        case TaskState::complete:
        case TaskState::failed:
            return false;
    }
    return false;
}

int32_t reportedStatus(TaskState state) {
    switch (state) {
        case TaskState::arrived:
        case TaskState::connecting:
            return xlTaskConnecting;
        case TaskState::connected:
            return xlTaskConnected;
        case TaskState::downloading:
            return xlTaskDownloading;
        case TaskState::complete:
            return xlTaskComplete;
        case TaskState::failed:
            return xlTaskFailed;
    }
    return xlTaskFailed;
}

bool Task::moveTo(TaskState next) {
    TaskState now = state.load();
    // A failed exchange loads the current state into now, so the table is asked again for the
    // state as it stands.
    while (canMove(now, next))
        if (state.compare_exchange_weak(now, next)) return true;
    return false;
}

void Task::keep(ByteRange range) {
    done.add(range);
    received = done.size();
    // startOver leaves furthest alone: after 500 bytes and a restart it stays 500 until done
    // outgrows it, so bytes fetched again do not pass for progress.
    furthest = std::max(furthest, done.size());
}

void Task::startOver() {
    done.clear();
    received = 0;
    total = kUnknown;
    waiting.clear();
    samples.clear();
    files.removeRecord();
    files.empty();
}

bool Task::resumable() const {
    return files.canRecord() && !validator.empty() && !plain && total != kUnknown;
}

}  // namespace engine
