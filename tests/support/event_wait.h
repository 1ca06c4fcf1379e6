// Waits in a running event loop until a condition holds. QTest::qWaitFor and
// QTRY_* sleep 10 ms between rounds of events, and every call that a listing
// worker makes into the window waits for such a round; an event loop wakes at
// once for each.
#pragma once

#include <QEventLoop>
#include <QTimer>

namespace testsupport {

template <class Condition>
[[nodiscard]] bool waitUntil(Condition condition, int timeoutMs) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

}  // namespace testsupport
