/*
 * Checks that calls posted from any thread run on the thread that owns the hand-over, in order per
 * poster, and stop once the owner is destroyed. Posting only queues a call; the tests run the
 * event loop to have it delivered. Each test therefore keeps processing events after its condition
 * is met, so that a repeated or late call would show.
 */
#include "exui/ui_handover.h"

#include "base/worker.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class UiHandoverTest : public QObject {
    Q_OBJECT

private slots:
    // Calls from several workers run on the UI thread, each worker's in its
    // own order, and each exactly once.
    void runsEveryCallOnTheUiThreadInOrder() {
        QObject owner;
        exui::UiHandover* handover = exui::UiHandover::of(&owner);
        QCOMPARE(exui::UiHandover::of(&owner), handover);
        constexpr int kWorkers = 4;
        constexpr int kCalls = 500;
        // One list per worker, filled only by the delivered calls. They are expected on the UI
        // thread, so there is no lock.
        std::vector<std::vector<int>> seen(kWorkers);
        bool offThread = false;
        QThread* ui = QThread::currentThread();
        {
            std::vector<base::Worker> workers(kWorkers);
            for (int w = 0; w < kWorkers; ++w)
                QVERIFY(workers[w].start("poster",
                                         [&, w, poster = handover->poster()](std::stop_token) {
                                             // The poster is made on the UI thread and captured by
                                             // value; w and i are copied into each call because it
                                             // runs after the loop has moved on.
                                             for (int i = 0; i < kCalls; ++i)
                                                 poster([&, w, i] {
                                                     if (QThread::currentThread() != ui)
                                                         offThread = true;
                                                     seen[w].push_back(i);
                                                 });
                                         }));
        }
        // True from 500 calls per worker upwards, so the exact count is compared separately, after
        // one more round of events.
        auto all = [&] {
            for (const std::vector<int>& calls : seen)
                if (calls.size() < kCalls) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(all(), 10000);
        QCoreApplication::processEvents();
        QVERIFY(!offThread);
        for (const std::vector<int>& calls : seen) {
            QCOMPARE(calls.size(), size_t(kCalls));
            for (int i = 0; i < kCalls; ++i) QCOMPARE(calls[i], i);
        }
    }

    // A worker that outlives its window hands over into nothing.
    void dropsCallsOnceTheOwnerIsGone() {
        auto owner = std::make_unique<QObject>();
        // The poster is kept apart from the owner and must stay callable after it is gone.
        exui::UiHandover::Poster poster = exui::UiHandover::of(owner.get())->poster();
        bool ran = false;
        poster([&] { ran = true; });  // waiting when the owner goes
        owner.reset();
        poster([&] { ran = true; });  // handed over after
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }

    // A call that ends the owner ends the hand-over's batch with it.
    void aCallThatEndsTheOwnerDropsTheRest() {
        // A raw pointer, since the first call deletes the owner itself.
        auto* owner = new QObject;
        exui::UiHandover* handover = exui::UiHandover::of(owner);
        int ran = 0;
        handover->post([&] {
            ++ran;
            delete owner;
        });
        // Posted before any event is processed, so both calls are waiting when the first one runs.
        handover->post([&] { ++ran; });
        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(ran, 1);
    }
};

QTEST_MAIN(UiHandoverTest)
#include "ui_handover_test.moc"
