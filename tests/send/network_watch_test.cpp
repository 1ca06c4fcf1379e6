// The watch in a network namespace of the test's own (veth v0 10.200.0.1
// with the default route, v1 10.200.0.2 with a second one): the addresses at
// once, a change to them given within a bound, a burst of changes gathered
// once it is quiet, and a stop that does not wait for the quiet.
#include "send/network_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace sending {
namespace {

using namespace std::chrono_literals;

// What the watch gave, in order, waited for with a bound.
class Seen {
public:
    void add(const AddressChoice& choice) {
        std::lock_guard lock(mutex_);
        values_.push_back(choice);
        changed_.notify_all();
    }
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds bound = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return condition(values_); });
    }
    std::vector<AddressChoice> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<AddressChoice> values_;
};

bool offers(const AddressChoice& choice, const std::string& address) {
    if (choice.chosen && choice.chosen->address == address) return true;
    for (const auto& other : choice.others)
        if (other.address == address) return true;
    return false;
}

int ip(const std::string& arguments) { return std::system(("ip " + arguments).c_str()); }

class NetworkWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!lanAddresses().chosen) GTEST_SKIP() << "needs the test's network namespace";
    }
};

TEST_F(NetworkWatchTest, GivesTheAddressesAtOnceAndEachChange) {
    Seen seen;
    NetworkWatch watch([&](const AddressChoice& choice) { seen.add(choice); });
    EXPECT_TRUE(watch.notified());
    ASSERT_TRUE(seen.waitFor([](const auto& values) { return !values.empty(); }));
    EXPECT_EQ(seen.values().front().chosen, (LanAddress{"v0", "10.200.0.1"}));

    ASSERT_EQ(ip("addr add 10.202.0.1/24 dev v1"), 0);
    EXPECT_TRUE(
        seen.waitFor([](const auto& values) { return offers(values.back(), "10.202.0.1"); }));
    ASSERT_EQ(ip("addr del 10.202.0.1/24 dev v1"), 0);
    EXPECT_TRUE(
        seen.waitFor([](const auto& values) { return !offers(values.back(), "10.202.0.1"); }));
    // The default route taken away from v0: v1's is the default route now.
    ASSERT_EQ(ip("route del default via 10.200.0.2 dev v0"), 0);
    EXPECT_TRUE(seen.waitFor([](const auto& values) {
        return values.back().chosen == LanAddress{"v1", "10.200.0.2"};
    }));
    ASSERT_EQ(ip("route add default via 10.200.0.2 dev v0"), 0);
    EXPECT_TRUE(seen.waitFor([](const auto& values) {
        return values.back().chosen == LanAddress{"v0", "10.200.0.1"};
    }));
    // Each value differs from the one before.
    const auto values = seen.values();
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_FALSE(sameChoice(values[i - 1], values[i])) << i;
}

TEST_F(NetworkWatchTest, ABurstOfChangesIsGatheredOnceQuiet) {
    const std::string batch = ::testing::TempDir() + "/addresses.ip";
    std::ofstream add(batch);
    for (int i = 1; i <= 40; ++i) add << "addr add 10.203.0." << i << "/32 dev v1\n";
    add.close();
    Seen seen;
    std::atomic<int> gathered{0};
    NetworkWatch watch([&](const AddressChoice& choice) { seen.add(choice); }, 200ms,
                       [&] {
                           ++gathered;
                           return lanAddresses();
                       });
    ASSERT_TRUE(seen.waitFor([](const auto& values) { return !values.empty(); }));
    ASSERT_EQ(ip("-batch " + batch), 0);
    EXPECT_TRUE(seen.waitFor([](const auto& values) {
        return offers(values.back(), "10.203.0.1") && offers(values.back(), "10.203.0.40");
    }));
    // The first gathering, and one or two for the burst (at most 4 quiet
    // times long, it may be cut once), never one a notice.
    EXPECT_LE(gathered.load(), 3);
    ASSERT_EQ(ip("addr flush dev v1 to 10.203.0.0/24"), 0);
    EXPECT_TRUE(
        seen.waitFor([](const auto& values) { return !offers(values.back(), "10.203.0.1"); }));
}

TEST_F(NetworkWatchTest, StopsWithoutWaitingForTheQuiet) {
    Seen seen;
    const auto quiet = 60s;
    auto watch = std::make_unique<NetworkWatch>(
        [&](const AddressChoice& choice) { seen.add(choice); }, quiet);
    ASSERT_TRUE(seen.waitFor([](const auto& values) { return !values.empty(); }));
    ASSERT_EQ(ip("addr add 10.204.0.1/24 dev v1"), 0);
    const auto start = std::chrono::steady_clock::now();
    watch.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, quiet / 2);
    EXPECT_EQ(seen.values().size(), 1u);
    ASSERT_EQ(ip("addr del 10.204.0.1/24 dev v1"), 0);
}

}  // namespace
}  // namespace sending
