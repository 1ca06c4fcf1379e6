/*
 * Tests the loop of findMatches apart from any real regex engine. A scripted engine answers from a
 * fixed list and notes where each search began, so a case can check both the spans returned and
 * the path the loop took through the text. The same table drives the three ways a call can fail:
 * an engine out of its bounds, a spent work meter and a full result budget. In each of them the
 * whole call must come back empty, even though some matches were already found.
 */
#include "regexp/execution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using regexp::Engine;
using regexp::Found;
using regexp::WorkMeter;
using Span = Engine::Span;

// An engine that knows its matches beforehand: a search answers the first
// of them that starts at or after its start, and each search spends a step.
// From search number `outOfBoundsFrom` on, it runs out of its bounds.
class KnownMatches final : public Engine {
public:
    // The matches must come in ascending order of start, because search takes the first one that
    // fits and does not look for a nearer one.
    KnownMatches(std::vector<Span> matches, int outOfBoundsFrom)
        : matches_(std::move(matches)), outOfBoundsFrom_(outOfBoundsFrom) {}

    Found search(std::string_view, size_t start, std::vector<Span>& spans,
                 WorkMeter& work) override {
        // Noted before the bounds check, so a search that fails is listed too. With
        // outOfBoundsFrom 3 the starts are 0, 1 and 4, the last being the failed one.
        starts.push_back(start);
        if (static_cast<int>(starts.size()) >= outOfBoundsFrom_) return Found::outOfBounds;
        (void)work.spend(1);  // the loop, not the engine, must see the work spent
        for (const Span& match : matches_) {
            if (match.start < start) continue;
            spans.assign(1, match);
            return Found::match;
        }
        return Found::none;
    }
    // With no groups a match has one span, the whole match, which is why search assigns a single
    // element and the test reads span(m, 0).
    size_t groups() const override { return 0; }

    std::vector<size_t> starts;  // where each search started

private:
    std::vector<Span> matches_;
    int outOfBoundsFrom_;
};

// A search count no case reaches, so the engine stays within its bounds.
constexpr int kNever = std::numeric_limits<int>::max();

TEST(FindMatches, StepsPastEachMatchAndNeverAnswersInPart) {
    // "a铃b" in UTF-8: a, the three bytes of 铃, b.
    const std::string text =
        "a\xE9\x93\x83"
        "b";
    using Pairs = std::vector<std::pair<size_t, size_t>>;
    // In the text, 铃 fills bytes 1 to 3. After the empty match at 1 the next search therefore
    // starts at 4, not 2. An empty match at 2 lies inside the character, so it is left out and the
    // search goes on from 3. A work limit of 2 gives out on the third search, and room for two
    // spans on the third match.
    struct Case {
        const char* what;
        std::vector<Span> matches;
        bool global;
        int outOfBoundsFrom;
        std::uint64_t work;
        size_t resultBytes;
        std::optional<Pairs> expected;  // empty: the call fails
        std::vector<size_t> starts;     // where the searches start
    } const cases[] = {
        {"each search starts where the last match ended",
         {{0, 1}, {1, 4}, {4, 5}},
         true,
         kNever,
         100,
         1u << 20,
         Pairs{{0, 1}, {1, 4}, {4, 5}},
         {0, 1, 4, 5}},
        {"without global, the first only",
         {{1, 4}, {4, 5}},
         false,
         kNever,
         100,
         1u << 20,
         Pairs{{1, 4}},
         {0}},
        {"an empty match steps over a whole character",
         {{1, 1}, {4, 4}, {5, 5}},
         true,
         kNever,
         100,
         1u << 20,
         Pairs{{1, 1}, {4, 4}, {5, 5}},
         {0, 4, 5}},
        {"a match inside a character is passed over",
         {{2, 2}, {4, 4}},
         true,
         kNever,
         100,
         1u << 20,
         Pairs{{4, 4}},
         {0, 3, 5}},
        {"a search out of its bounds fails the call",
         {{0, 1}, {1, 4}, {4, 5}},
         true,
         3,
         100,
         1u << 20,
         std::nullopt,
         {0, 1, 4}},
        {"the call's work spent fails it",
         {{0, 1}, {1, 4}, {4, 5}},
         true,
         kNever,
         2,
         1u << 20,
         std::nullopt,
         {0, 1, 4}},
        {"matches over the result budget fail the call",
         {{0, 1}, {1, 4}, {4, 5}},
         true,
         kNever,
         100,
         2 * sizeof(Span),
         std::nullopt,
         {0, 1, 4}},
        {"no match", {}, true, kNever, 100, 1u << 20, Pairs{}, {0}},
    };
    for (const auto& c : cases) {
        KnownMatches engine(c.matches, c.outOfBoundsFrom);
        // An hour is far longer than a case takes, so only the step count can end the work.
        WorkMeter work(c.work, std::chrono::hours(1));
        const auto found = regexp::findMatches(engine, text, c.global, c.resultBytes, work);
        // Checked before the result, since the starts also have to be right for a call that fails.
        EXPECT_EQ(engine.starts, c.starts) << c.what;
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (!found) continue;
        Pairs spans;
        for (int32_t m = 0; m < found->Count(); ++m)
            spans.emplace_back(found->span(m, 0).start, found->span(m, 0).end);
        EXPECT_EQ(spans, *c.expected) << c.what;
    }
}

}  // namespace
