#include "regexp/budget.h"

#include "regexp/script_regexp.h"
#include "repeated_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using regexp::RegExpBudget;
using regexp::ScriptRegExp;
using regexptest::repeated;

TEST(ScriptRegExpBounds, ACallPastItsBudgetFailsInsteadOfAnsweringInPart) {
    struct Case {
        const char* what;
        std::u16string pattern;
        std::u16string subject;
        std::u16string replacement;  // empty: Execute only
    } const cases[] = {
        {"every match scans to the end again", u".*x|a", std::u16string(128 * 1024, u'a'), u""},
        {"a backreference over a long run", u"(a*)\\1[bc]", std::u16string(16 * 1024, u'a'), u""},
        {"a lookahead over a long run", u"(?=a*b)a", std::u16string(512 * 1024, u'a'), u""},
        {"the match limit at one position", u"(a+)+\\1b|c", std::u16string(28, u'a') + u"c", u""},
        {"$' over many matches", u"a", std::u16string(64 * 1024, u'a'), u"$'"},
    };
    for (const auto& c : cases) {
        ScriptRegExp regex;
        regex.setGlobal(true);
        regex.setBudget(RegExpBudget{.work = 50'000'000,
                                     .resultBytes = 16u << 20,
                                     .wallClock = std::chrono::milliseconds(300)});
        regex.setPattern(c.pattern);
        if (c.replacement.empty())
            EXPECT_EQ(regex.Execute(c.subject), nullptr) << c.what;
        else
            EXPECT_FALSE(regex.Replace(c.subject, c.replacement).has_value()) << c.what;
    }
}

// A wall clock that never ends a call of these tests: only the work may.
constexpr RegExpBudget kWorkAlone{.wallClock = std::chrono::hours(1)};

TEST(ScriptRegExpBounds, ABackreferenceComparesWithinTheWorkBudget) {
    // At the first start position alone, "(a*)\\1b" compares its group with
    // the rest of the run once for every length the group gives back: work
    // quadratic in the run while the match limit sees only the lengths.
    for (const size_t run : {size_t{512} << 10, size_t{1} << 20}) {
        ScriptRegExp regex;
        regex.setGlobal(true);
        regex.setBudget(kWorkAlone);
        regex.setPattern(u"(a*)\\1b");
        EXPECT_EQ(regex.Execute(std::u16string(run, u'a') + u"cb"), nullptr) << run;
        EXPECT_GT(regex.lastWork(), kWorkAlone.work) << run;
    }
}

TEST(ScriptRegExpBounds, TheWorkOfACallIsTheSameEachTimeAndDecidesItsOutcome) {
    // Every search of ".*x" passes over the rest of the subject and comes
    // back: the steps grow with the square of the subject.
    auto run = [](size_t units, const RegExpBudget& budget, uint64_t* work = nullptr) {
        ScriptRegExp regex;
        regex.setGlobal(true);
        regex.setIgnoreCase(true);
        regex.setBudget(budget);
        regex.setPattern(u".*x|(a)\\1");
        const auto matches = regex.Execute(std::u16string(units, u'a'));
        if (work) *work = regex.lastWork();
        return matches ? matches->Count() : -1;
    };
    uint64_t needed = 0;
    ASSERT_EQ(run(4096, kWorkAlone, &needed), 2048);
    uint64_t again = 0;
    EXPECT_EQ(run(4096, kWorkAlone, &again), 2048);
    EXPECT_EQ(again, needed) << "the same call spends the same steps";
    RegExpBudget exact = kWorkAlone;
    exact.work = needed;
    EXPECT_EQ(run(4096, exact), 2048) << "the steps it needs are enough";
    exact.work = needed - 1;
    EXPECT_EQ(run(4096, exact), -1) << "one step fewer is not";
    // Over 65,546 units the call needs far more than its budget, and fails
    // whatever the clock says.
    EXPECT_EQ(run(65546, kWorkAlone), -1);
}

TEST(ScriptRegExpBounds, TheListingPatternFitsTheBudgetOfABigPage) {
    // 300 songs' markup after a megabyte of furniture: every match, well in time.
    std::u16string page = repeated(u"<li class=\"hot\"><a href=\"/s\">x</a></li>\n", 25000);
    for (int i = 0; i < 300; ++i)
        page +=
            u"<li><a onclick='jPlaySongWithRid(\"7\", \"play\")'></a><a class=\"listTex2\">n</a>"
            u"<a onclick='jPlaySongWithRid(\"7\", \"switch\")' href=\"/r\"></a>"
            u"<span class=\"listArtist\">s</span><span class=\"listTime\">00:10</span>"
            u"<span class=\"listMen\">5</span></li>\n";
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(
        u"jPlaySongWithRid\\(\"(.*?)\", "
        u"\"play\".*?\"listTex2\">(.*?)</a>.*?jPlaySongWithRid\\(\"(.*?)\", "
        u"\"switch\".*?href=\"(.*?)\".*?class=\"listArtist\">(.*?)</span><span "
        u"class=\"listTime\">(.*?)"
        u"</span><span class=\"listMen\">(.*?)</span></li>");
    const auto matches = regex.Execute(page);
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(matches->Count(), 300);
}

}  // namespace
