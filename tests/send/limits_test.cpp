/*
 * Drives the limits on connections, requests and wrong tokens with fixed steps and times, so no
 * test has to wait. Asking for a connection only gives a verdict; the counts behind it move when
 * opened and closed are called. Too many wrong tokens also turn the address away from the
 * connection and request checks.
 */
#include "send/limits.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

using namespace std::chrono_literals;

TEST(Limits, ConnectionsHaveAShareForEachAddressAndTheRestWait) {
    // Four connections in all, two from one address and three waiting.
    Limits limits(LimitOptions{4, 2, 3, 64, 10});
    struct Step {
        const char* address;
        char what;  // o: open one (if admitted), c: close one
        Verdict expected;
    };
    // The third from a waits on its share of two, though the total has room. Later d waits on the
    // total (two of a, one of b, one of c) and gets in once c closes.
    const Step steps[] = {
        {"a", 'o', Verdict::admit}, {"a", 'o', Verdict::admit}, {"a", 'o', Verdict::wait},
        {"b", 'o', Verdict::admit}, {"a", 'c', Verdict::admit}, {"a", 'o', Verdict::admit},
        {"c", 'o', Verdict::admit}, {"d", 'o', Verdict::wait},  {"c", 'c', Verdict::admit},
        {"d", 'o', Verdict::admit},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.what == 'c') {
            // The table's verdict is not looked at for a close; what counts is that the address
            // may open again.
            limits.closed(step.address);
            EXPECT_TRUE(limits.mayOpen(step.address)) << i;
            continue;
        }
        const Decision decision = limits.connection(step.address, 0, 0);
        EXPECT_EQ(decision.verdict, step.expected) << i;
        EXPECT_EQ(decision.verdict == Verdict::admit, limits.mayOpen(step.address)) << i;
        if (decision.verdict == Verdict::admit) limits.opened(step.address);
        EXPECT_LE(limits.openFrom(step.address), 2u) << i;
        EXPECT_LE(limits.open(), 4u) << i;
    }
    // Past the waiting room: refused, with its reason.
    const Decision full = limits.connection("a", 3, 0);
    // The second argument is how many wait in all, here already the three allowed; the third is
    // how many of those come from this address.
    EXPECT_EQ(full.verdict, Verdict::refuse);
    EXPECT_EQ(full.reason, "too many connections waiting");
    // Or past one address's part of it, while others may still wait.
    Limits shared(LimitOptions{1, 1, 32, 64, 10, 2});
    shared.opened("x");
    EXPECT_EQ(shared.connection("a", 2, 2).verdict, Verdict::refuse);
    EXPECT_EQ(shared.connection("b", 2, 0).verdict, Verdict::wait);
    // A close that was never opened changes nothing.
    limits.closed("z");
    EXPECT_EQ(limits.open(), 4u);
}

TEST(Limits, RequestsAMinuteFromOneAddress) {
    Limits limits(LimitOptions{8, 2, 32, 3, 10});
    const auto t = Limits::Clock::now();
    struct Case {
        const char* address;
        std::chrono::milliseconds at;
        Verdict expected;
    };
    // The minute slides. At 60000 ms the request from 0 ms has dropped out, leaving those at 10
    // and 20 ms, so one more fits. Refused requests are not counted, or the one at 59999 ms would
    // still block it.
    const Case cases[] = {
        {"a", 0ms, Verdict::admit},     {"a", 10ms, Verdict::admit},
        {"a", 20ms, Verdict::admit},    {"a", 30ms, Verdict::refuse},
        {"b", 30ms, Verdict::admit},    {"a", 59999ms, Verdict::refuse},
        {"a", 60000ms, Verdict::admit}, {"a", 60005ms, Verdict::refuse},
        {"a", 60010ms, Verdict::admit},
    };
    for (const auto& c : cases) {
        const Decision decision = limits.request(c.address, t + c.at);
        EXPECT_EQ(decision.verdict, c.expected) << c.address << " at " << c.at.count();
        if (decision.verdict == Verdict::refuse) {
            EXPECT_EQ(decision.reason, "too many requests a minute");
        }
    }
}

TEST(Limits, TheLimitOfWrongTokensRefusesTheAddressForGood) {
    Limits limits(LimitOptions{8, 2, 32, 64, 3});
    EXPECT_FALSE(limits.wrongToken("a"));
    EXPECT_FALSE(limits.wrongToken("a"));
    EXPECT_FALSE(limits.wrongToken("b"));
    EXPECT_TRUE(limits.wrongToken("a"));  // the third: now refused, said once
    EXPECT_FALSE(limits.wrongToken("a"));
    EXPECT_TRUE(limits.refused("a"));
    EXPECT_FALSE(limits.refused("b"));
    EXPECT_EQ(limits.connection("a", 0, 0), (Decision{Verdict::refuse, "too many wrong tokens"}));
    EXPECT_EQ(limits.request("a", Limits::Clock::now()).verdict, Verdict::refuse);
    EXPECT_EQ(limits.connection("b", 0, 0).verdict, Verdict::admit);
}

}  // namespace
}  // namespace sending
