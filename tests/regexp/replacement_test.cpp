/*
 * Checks replacement at two levels: Replace on the whole object, and expandReplacement for a
 * single match with a limit on the output. To show that an oversized result is refused before it
 * is built, the program's allocation functions are replaced at the end of the code, and while a
 * flag is set they record the largest single request. A test resets the record, sets the flag,
 * makes one call and clears the flag again before it reads the record.
 */
#include "regexp/replacement.h"

#include "regexp/script_regexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using regexp::RegExpBudget;
using regexp::ScriptRegExp;

struct ReplaceCase {
    const char* what;
    std::u16string pattern;
    std::u16string subject;
    std::u16string replacement;
    // Global off replaces the first match only; the rest of the subject is kept as it is.
    bool global;
    std::u16string expected;
};

TEST(ScriptRegExp, Replace) {
    const ReplaceCase cases[] = {
        {"whole match", u"b+", u"abbc", u"[$&]", true, u"a[bb]c"},
        {"before and after", u"b", u"abc", u"<$`|$'>", true, u"a<a|c>c"},
        {"a dollar", u"b", u"abc", u"$$", true, u"a$c"},
        {"groups", u"(\\w)(\\d)", u"a1 b2", u"$2$1", true, u"1a 2b"},
        {"first only without global", u"\\d", u"1 2", u"x", false, u"x 2"},
        {"$10 with one group is group 1 and a 0", u"(a)", u"a", u"$10", true, u"a0"},
        {"$01 is group 1", u"(a)", u"a", u"$01", true, u"a"},
        {"a missing group stays literal", u"(a)", u"a", u"$2$0", true, u"$2$0"},
        {"an unset group gives nothing", u"(x)?a", u"a", u"[$1]", true, u"[]"},
        {"twelve groups and $12", u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl",
         u"$12$1", true, u"la"},
        {"a lone dollar at the end", u"a", u"a", u"x$", true, u"x$"},
        {"empty matches", u"x*", u"ab", u"-", true, u"-a-b-"},
        {"no match leaves the subject", u"z", u"abc", u"-", true, u"abc"},
    };
    for (const auto& c : cases) {
        ScriptRegExp regex;
        regex.setGlobal(c.global);
        regex.setPattern(c.pattern);
        EXPECT_EQ(regex.Replace(c.subject, c.replacement), c.expected) << c.what;
    }
}

// The largest single allocation while a call runs: a result over its
// budget must fail before it is built, not once it has grown past it.
std::atomic<size_t> largestAllocation{0};
// On only around the call under test, so that building the subject and reporting results do not
// count.
std::atomic<bool> trackingAllocations{false};

// The first "y" is followed by 29,999 units and the last by none, which makes 30,000 * 29,999 / 2
// units in all, at two bytes each.
TEST(ScriptRegExpBounds, AReplacementOverItsBudgetFailsBeforeItIsBuilt) {
    // 30,000 matches of "y", each replaced by what follows it: 450 million
    // units, against a budget of 16 MiB.
    const std::u16string subject(30000, u'y');
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setBudget(RegExpBudget{.resultBytes = 16u << 20});
    regex.setPattern(u"(y)");
    largestAllocation = 0;
    trackingAllocations = true;
    const auto replaced = regex.Replace(subject, u"$'");
    trackingAllocations = false;
    EXPECT_FALSE(replaced.has_value());
    // A quarter of the budget: enough for the matches and other working data, but too little for a
    // result that was growing toward 16 MiB.
    EXPECT_LT(largestAllocation.load(), size_t{4} << 20)
        << "the result grew toward its budget before the call gave up";
    // Under the budget, the same replacement is built whole.
    const auto small = regex.Replace(std::u16string(100, u'y'), u"$'");
    ASSERT_TRUE(small.has_value());
    // The same sum on a small scale: 99 + 98 + ... + 0 = 4950 units.
    EXPECT_EQ(small->size(), size_t{99 * 100 / 2});
}

TEST(ExpandReplacement, ExpandsOneMatchAndCutsShortOnceOverItsLimit) {
    // The match "ab" of "xaby", its group 1 "a" and its group 2 unset.
    const std::u16string subject = u"xaby";
    // The index is the group number, so slot 0 stands unused here and "$&" comes from the range 1
    // to 3 of the subject. Group 2 exists but is unset and gives nothing, while "$3" lies past the
    // end and stays as written.
    const std::vector<std::optional<std::u16string_view>> groups = {std::nullopt, u"a",
                                                                    std::nullopt};
    struct Case {
        const char* what;
        std::u16string before;
        std::u16string replacement;
        // Counts the whole output, including what was there before: "01" plus "a" is exactly 3 and
        // still within. With a limit of 4, two copies of "ab" fit, and the third is cut after one
        // unit, at 5, which shows that the limit was passed.
        size_t limitUnits;
        bool within;
        std::u16string out;
    } const cases[] = {
        {"every reference", u"", u"<$1|$2|$&|$`|$'|$3|$$>", 100, true, u"<a||ab|x|y|$3|$>"},
        {"appended to what is there", u"01", u"$1", 3, true, u"01a"},
        {"one unit past the limit, then no more", u"", u"$&$&$&", 4, false, u"ababa"},
        {"over the limit already", u"012345", u"$1", 3, false, u"012345"},
    };
    for (const auto& c : cases) {
        std::u16string out = c.before;
        EXPECT_EQ(
            regexp::expandReplacement(out, c.replacement, subject, 1, 3, groups, c.limitUnits),
            c.within)
            << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

}  // namespace

// The replaced allocation functions pair malloc with free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global function for the whole program. The standard array form calls this one by
// default, so those requests are seen as well.
void* operator new(size_t size) {
    if (trackingAllocations.load(std::memory_order_relaxed)) {
        size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // Raises the record only if this size is larger. When another thread changes the value
        // first, or the exchange fails for no reason, seen is reloaded and compared again, so a
        // larger record is not overwritten by a smaller one.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc may return null for a size of 0, but operator new must return a usable pointer, so
    // one byte is requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Has to use free, since the memory came from malloc above. The sized form below does the same and
// ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
