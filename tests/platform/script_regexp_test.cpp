/*
 * Drives ScriptRegExp by setting its flags and pattern and then calling Execute or Replace, and
 * holds the answers against three references: tables written by hand, RE2 run alone on the
 * translated pattern, and a Node process fed the same cases. A null or empty result means the call
 * failed, by a bad pattern or a spent budget, while no match is a result with a count of 0; many
 * tests rest on that difference. Random cases come from fixed seeds, so each run repeats them. The
 * allocation functions at the end replace the program's own and share two atomics with the
 * replacement budget test.
 */
#include "platform/script_regexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

using platform::ScriptRegExp;

// Brace order is ignoreCase, multiline, global. {true} therefore sets ignoreCase alone and leaves
// global on, while listing only the first match takes all three values, as in {false, false,
// false}.
struct Flags {
    bool ignoreCase = false;
    bool multiline = false;
    bool global = true;
};

std::vector<std::u16string> matchValues(const std::u16string& pattern,
                                        const std::u16string& subject, Flags flags = {}) {
    ScriptRegExp regex;
    regex.setIgnoreCase(flags.ignoreCase);
    regex.setMultiline(flags.multiline);
    regex.setGlobal(flags.global);
    regex.setPattern(pattern);
    const auto matches = regex.Execute(subject);
    // A rejected pattern returns an empty list, just as a pattern without a match does, so this
    // check is what tells them apart for the cases that expect nothing. An ASSERT can't be used in
    // a function that returns a value, hence the separate test for null below.
    EXPECT_TRUE(matches) << "pattern rejected";
    std::vector<std::u16string> values;
    if (!matches) return values;
    for (int i = 0; i < matches->Count(); ++i) values.push_back(matches->Item(i)->Value());
    return values;
}

using Values = std::vector<std::u16string>;

struct DialectCase {
    const char* what;
    std::u16string pattern;
    std::u16string subject;
    Flags flags;
    Values expected;
};

TEST(ScriptRegExp, Dialect) {
    // Some of the cases traced: "x*" on "ab" matches empty at 0, 1 and 2, so three values. "a*" on
    // "baa" gives empty at 0, "aa" at 1 and empty again at 3, since an empty match may directly
    // follow a longer one. "(a)\10" has one group, so it reads as group 1 and a literal 0, while
    // "\101" with no group is octal 101, which is 65 or "A". RE2 refuses repeat counts above 1000,
    // so "a{1001}" needs the other engine.
    const DialectCase cases[] = {
        {"dot stops at a line feed", u"a.c", u"abc a\nc a\rc", {}, {u"abc", u"a\rc"}},
        {"lazy and greedy", u"<.*?>", u"<a><b>", {}, {u"<a>", u"<b>"}},
        {"greedy", u"<.*>", u"<a><b>", {}, {u"<a><b>"}},
        {"escaped parentheses are literal",
         u"f\\((\\d+)\\)",
         u"f(12) f(3)",
         {},
         {u"f(12)", u"f(3)"}},
        {"global off gives the first only", u"\\d", u"1 2 3", {false, false, false}, {u"1"}},
        {"ignore case", u"abc", u"ABC aBc", {true}, {u"ABC", u"aBc"}},
        {"case matters by default", u"abc", u"ABC abc", {}, {u"abc"}},
        {"anchors without multi-line", u"^\\w+$", u"ab\ncd", {}, {}},
        {"anchors at line ends with multi-line",
         u"^\\w+$",
         u"ab\ncd",
         {false, true},
         {u"ab", u"cd"}},
        {"$ only at the very end", u"b$", u"ab\n", {}, {}},
        {"\\s holds the vertical tab", u"\\s", u"a\vb", {}, {u"\v"}},
        {"\\w is ASCII", u"\\w+", u"ab铃cd", {}, {u"ab", u"cd"}},
        {"an identity escape", u"\\q\\-", u"q-", {}, {u"q-"}},
        {"hex and unicode escapes", u"\\x41\\u94C3", u"A铃", {}, {u"A铃"}},
        {"a \\x without digits is x", u"\\xg", u"xg", {}, {u"xg"}},
        {"control escape", u"\\cJ", u"a\nb", {}, {u"\n"}},
        {"octal escape without such a group", u"\\101", u"A", {}, {u"A"}},
        {"[] matches nothing", u"a[]", u"a", {}, {}},
        {"[^] matches anything", u"a[^]b", u"a\nb", {}, {u"a\nb"}},
        {"a class with a literal bracket", u"[[a]+", u"[a[", {}, {u"[a["}},
        {"a class escape and a dash", u"[\\d-z]+", u"1-z", {}, {u"1-z"}},
        {"a brace that is no quantifier", u"a{,2}", u"a{,2}", {}, {u"a{,2}"}},
        {"counted repetition", u"a{2,3}", u"aaaa", {}, {u"aaa"}},
        {"empty matches step one character", u"x*", u"ab", {}, {u"", u"", u""}},
        {"an empty match after a match", u"a*", u"baa", {}, {u"", u"aa", u""}},
        {"lookahead", u"\\w+(?=!)", u"hi! yo", {}, {u"hi"}},
        {"negative lookahead", u"a(?!b)", u"ab ac", {}, {u"a"}},
        {"backreference", u"(\\w)\\1", u"aa bc dd", {}, {u"aa", u"dd"}},
        {"backreference with ignore case", u"(a)\\1", u"aA", {true}, {u"aA"}},
        {"two-digit group reference only when it exists", u"(a)\\10", u"aa0", {}, {u"aa0"}},
        {"a large count runs beyond RE2's limit",
         u"a{1001}",
         std::u16string(1001, u'a'),
         {},
         {std::u16string(1001, u'a')}},
        {"Chinese text", u"铃(.)", u"来电铃声", {}, {u"铃声"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchValues(c.pattern, c.subject, c.flags), c.expected) << c.what;
}

// Where an ECMAScript engine disagreed with the object and the dialect is on
// its side: each match as its first index and value.
TEST(ScriptRegExp, CasesAnIndependentEngineCaught) {
    struct Case {
        const char* what;
        // A control escape inside a class keeps the low five bits of its character: "1" is 0x31
        // and gives 0x11, "_" is 0x5F and gives 0x1F. Outside a class a digit after \c makes no
        // escape, so the three characters stand for themselves.
        std::u16string pattern;
        std::u16string subject;
        Flags flags;
        // The index counts UTF-16 units. In "a铃" the positions are 0, 1 and 2, though 铃 takes
        // three bytes in UTF-8; \B holds only at 2, between a non-word character and the end. In
        // "a\r\nb" the one empty line is at 2, after the carriage return and before the line feed.
        std::vector<std::pair<int32_t, std::u16string>> expected;
    } const cases[] = {
        {"\\B never falls inside a character", u"\\B", u"a铃", {}, {{2, u""}}},
        {"[\\S] leaves out the vertical tab", u"[\\S]", u"\v", {}, {}},
        {"[^\\S] takes it in", u"[^\\S]", u"\v", {}, {{0, u"\v"}}},
        {"[\\D\\W] by the dialect's classes", u"[\\D]+[\\W]", u"a1b!", {}, {{2, u"b!"}}},
        {"a repeated backreference to a group that took no part",
         u"(a)?\\1{1,2}",
         u"b",
         {},
         {{0, u""}, {1, u""}}},
        {"a line start after the last line feed on the backtracking engine",
         u"^(?=)",
         u"a\n",
         {false, true},
         {{0, u""}, {2, u""}}},
        {"a line start after the last line feed on the linear engine",
         u"^",
         u"a\n",
         {false, true},
         {{0, u""}, {2, u""}}},
        {"a carriage return ends a line for ^", u"^b", u"a\rb", {false, true}, {{2, u"b"}}},
        {"a carriage return ends a line for $", u"a$", u"a\rb", {false, true}, {{0, u"a"}}},
        {"both ends of a CR LF are line ends", u"^$", u"a\r\nb", {false, true}, {{2, u""}}},
        // Ignoring case, two characters match when their one-unit upper
        // cases are the same, and a non-ASCII one never matches an ASCII one.
        {"k and K, not the Kelvin sign", u"k", u"kK\u212A", {true}, {{0, u"k"}, {1, u"K"}}},
        {"\\w leaves out the Kelvin sign", u"\\w", u"\u212A", {true}, {}},
        {"[^k] takes in the Kelvin sign", u"[^k]", u"K\u212A", {true}, {{1, u"\u212A"}}},
        {"the Kelvin sign matches itself only", u"\u212A", u"kK\u212A", {true}, {{2, u"\u212A"}}},
        {"s and S, not the long s", u"s", u"sS\u017F", {true}, {{0, u"s"}, {1, u"S"}}},
        {"\\w leaves out the long s", u"\\w", u"\u017F", {true}, {}},
        {"[^s] takes in the long s", u"[^s]", u"S\u017F", {true}, {{1, u"\u017F"}}},
        {"a ring, not the Angstrom sign",
         u"\u00E5",
         u"\u00E5\u00C5\u212B",
         {true},
         {{0, u"\u00E5"}, {1, u"\u00C5"}}},
        {"[^a ring] takes in the Angstrom sign", u"[^\u00E5]", u"\u212B", {true}, {{0, u"\u212B"}}},
        {"the Angstrom sign matches itself only",
         u"\u212B",
         u"\u00E5\u00C5\u212B",
         {true},
         {{2, u"\u212B"}}},
        {"sharp s and capital sharp s stay apart",
         u"\u00DF",
         u"\u00DF\u1E9E",
         {true},
         {{0, u"\u00DF"}}},
        {"capital sharp s matches itself only",
         u"\u1E9E",
         u"\u00DF\u1E9E",
         {true},
         {{1, u"\u1E9E"}}},
        {"[^sharp s] takes in capital sharp s", u"[^\u00DF]", u"\u1E9E", {true}, {{0, u"\u1E9E"}}},
        {"theta, its capital and its symbol, not the capital symbol",
         u"\u03B8",
         u"\u03B8\u0398\u03D1\u03F4",
         {true},
         {{0, u"\u03B8"}, {1, u"\u0398"}, {2, u"\u03D1"}}},
        {"the capital theta symbol matches itself only",
         u"\u03F4",
         u"\u03B8\u0398\u03D1\u03F4",
         {true},
         {{3, u"\u03F4"}}},
        {"[^theta] takes in the capital theta symbol",
         u"[^\u03B8]",
         u"\u0398\u03F4",
         {true},
         {{1, u"\u03F4"}}},
        {"a range takes in the other case of its ASCII letters only",
         u"[a-z]+",
         u"aZ\u212A\u017Fk",
         {true},
         {{0, u"aZ"}, {4, u"k"}}},
        {"[\\c1] is U+0011", u"[\\c1]", u"\u0011c1", {}, {{0, u"\u0011"}}},
        {"[\\c_] is U+001F", u"[\\c_]", u"\u001F_", {}, {{0, u"\u001F"}}},
        {"\\c1 outside a class is itself", u"\\c1", u"\u0011\\c1", {}, {{1, u"\\c1"}}},
    };
    for (const auto& c : cases) {
        ScriptRegExp regex;
        regex.setIgnoreCase(c.flags.ignoreCase);
        regex.setMultiline(c.flags.multiline);
        regex.setGlobal(c.flags.global);
        regex.setPattern(c.pattern);
        const auto matches = regex.Execute(c.subject);
        // The loop below reads through the result, so a rejected pattern has to end the test here.
        ASSERT_TRUE(matches) << c.what;
        std::vector<std::pair<int32_t, std::u16string>> found;
        for (int32_t i = 0; i < matches->Count(); ++i)
            found.emplace_back(matches->Item(i)->FirstIndex(), matches->Item(i)->Value());
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(ScriptRegExp, InvalidPatternsMakeExecuteFail) {
    // The list covers unclosed and stray brackets, quantifiers with nothing to repeat or stacked
    // on another, reversed bounds and ranges, a trailing backslash, and the named group and
    // lookbehind that this dialect lacks. "^*" is here because an assertion takes no quantifier.
    for (const std::u16string pattern : {u"(a", u"a)", u"[a", u"*a", u"a**", u"a{3,2}", u"[z-a]",
                                         u"(?<n>a)", u"(?<=a)b", u"a\\", u"^*"}) {
        ScriptRegExp regex;
        regex.setPattern(pattern);
        // setPattern gives these tests no verdict, so a bad pattern shows up at the first use:
        // null from Execute, and no value from Replace. Narrowing the pattern for the message
        // works because all of them are ASCII.
        EXPECT_EQ(regex.Execute(u"aaa"), nullptr) << std::string(pattern.begin(), pattern.end());
        EXPECT_FALSE(regex.Replace(u"aaa", u"x"));
    }
}

TEST(ScriptRegExp, GroupsAndFirstIndex) {
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(u"(x)?(b)");
    // A supplementary character takes two UTF-16 units before the match.
    const auto matches = regex.Execute(u"\U0001F3B5铃b");
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->Count(), 1);
    const auto* match = matches->Item(0);
    // The surrogate pair fills units 0 and 1 and 铃 unit 2, so the match starts at 3. An index
    // counted in characters would be 2, and one counted in UTF-8 bytes 7.
    EXPECT_EQ(match->FirstIndex(), 3);
    ASSERT_EQ(match->SubMatches().size(), 2u);
    // A group that took no part has no value at all, which callers can tell from a group that
    // matched the empty text.
    EXPECT_FALSE(match->SubMatches()[0].has_value()) << "a group that took no part";
    EXPECT_EQ(match->SubMatches()[1], u"b");
    // An index one past the end or below zero gives null rather than failing.
    EXPECT_EQ(matches->Item(1), nullptr);
    EXPECT_EQ(matches->Item(-1), nullptr);
}

TEST(ScriptRegExp, SinglelineCannotBeWritten) {
    ScriptRegExp regex;
    // The setter refuses by returning false, and the dot must go on stopping at a line feed
    // afterwards. The search then finds nothing, which is a result with a count of 0 and not null.
    EXPECT_FALSE(regex.setSingleline(true));
    regex.setPattern(u"a.b");
    EXPECT_EQ(regex.Execute(u"a\nb")->Count(), 0);
}

struct ReplaceCase {
    const char* what;
    std::u16string pattern;
    std::u16string subject;
    std::u16string replacement;
    bool global;
    std::u16string expected;
};

TEST(ScriptRegExp, Replace) {
    // In "abc" with "b" matched, "$`" is "a" and "$'" is "c", so "<$`|$'>" turns the text into
    // "a<a|c>c". With one group "$10" is group 1 and a 0, but with twelve groups "$12$1" is "l"
    // and then "a". Empty matches of "x*" in "ab" put a dash at 0, 1 and 2 and keep the letters
    // between them: "-a-b-".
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
        // Replace returns an optional, so a failed call compares unequal to every expected text,
        // the empty one included.
        EXPECT_EQ(regex.Replace(c.subject, c.replacement), c.expected) << c.what;
    }
}

TEST(ScriptRegExp, BacktrackingPatternsStayBounded) {
    // Catastrophic backtracking on PCRE2 ends at its limits instead of
    // hanging, and says so rather than answer "no match".
    ScriptRegExp regex;
    // The backreference rules out RE2, which has none. The final "!" makes "$" fail for each way
    // of splitting the 40 letters between the two nested repeats, and those ways double with each
    // letter.
    regex.setPattern(u"^(a+)+\\1$");
    EXPECT_EQ(regex.Execute(std::u16string(40, u'a') + u"!"), nullptr);
}

}  // namespace

namespace {

using platform::RegExpBudget;

std::u16string repeated(std::u16string_view unit, size_t times) {
    std::u16string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(ScriptRegExpBounds, PatternsBeyondTheNestingAndGroupLimitsAreInvalid) {
    // Both limits are inclusive: 1000 levels and 200 groups pass, one more fails. valid speaks of
    // the pattern and not of a match: 200 groups of one letter can't match "aaa", yet Execute must
    // return a result with a count of 0. The very large patterns would overrun the stack of a
    // parser that recursed for each group without a limit.
    struct Case {
        const char* what;
        std::u16string pattern;
        bool valid;
    } const cases[] = {
        {"1000 nested groups", repeated(u"(?:", 1000) + u"a" + repeated(u")", 1000), true},
        {"1001 nested groups", repeated(u"(?:", 1001) + u"a" + repeated(u")", 1001), false},
        {"100,000 nested groups", repeated(u"(", 100000) + repeated(u")", 100000), false},
        {"200 capturing groups", repeated(u"(a)", 200), true},
        {"201 capturing groups", repeated(u"(a)", 201), false},
        {"10,000 capturing groups", repeated(u"(a)", 10000), false},
    };
    for (const auto& c : cases) {
        ScriptRegExp regex;
        regex.setPattern(c.pattern);
        EXPECT_EQ(regex.Execute(u"aaa") != nullptr, c.valid) << c.what;
    }
}

TEST(ScriptRegExpBounds, ACallPastItsBudgetFailsInsteadOfAnsweringInPart) {
    struct Case {
        const char* what;
        std::u16string pattern;
        std::u16string subject;
        // A non-empty value selects Replace. The "$'" case has 65,536 matches, each replaced by
        // the rest of the subject, which adds up to about 2.1 billion units.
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
        // One budget serves all the cases, and each runs into some part of it. In the match limit
        // case the final "c" is a proper match, so giving up at the first position and going on
        // from the next would return an answer that looks complete; the call has to fail as a
        // whole.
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
        // The "c" keeps "b" from ever following the run, so each length tried there fails. The
        // last "b" does match with an empty group, so a call with no budget would end with an
        // answer; null can only mean that it gave up.
        EXPECT_EQ(regex.Execute(std::u16string(run, u'a') + u"cb"), nullptr) << run;
        // The spent work lies above the allowance, which shows that this limit ended the call and
        // not the clock or the match limit.
        EXPECT_GT(regex.lastWork(), kWorkAlone.work) << run;
    }
}

TEST(ScriptRegExpBounds, TheWorkOfACallIsTheSameEachTimeAndDecidesItsOutcome) {
    // Every search of ".*x" passes over the rest of the subject and comes
    // back: the steps grow with the square of the subject.
    auto run = [](size_t units, const RegExpBudget& budget, uint64_t* work = nullptr) {
        // A fresh object for each call keeps one run's state from touching the next one's count.
        // The work is read after Execute because it belongs to the latest call, and it is set for
        // failed calls as well. -1 stands for failure, as no match count can be negative.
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
    // There is no "x" in the subject, so only the second alternative matches, and it takes two
    // letters each time: 4096 / 2 = 2048.
    ASSERT_EQ(run(4096, kWorkAlone, &needed), 2048);
    uint64_t again = 0;
    EXPECT_EQ(run(4096, kWorkAlone, &again), 2048);
    EXPECT_EQ(again, needed) << "the same call spends the same steps";
    RegExpBudget exact = kWorkAlone;
    // The count from the first run becomes the limit. Spending exactly the budget still passes and
    // one step less fails, a test that holds only if the same call spends the same steps each
    // time. A change that makes the count depend on timing or on earlier calls breaks it.
    exact.work = needed;
    EXPECT_EQ(run(4096, exact), 2048) << "the steps it needs are enough";
    exact.work = needed - 1;
    EXPECT_EQ(run(4096, exact), -1) << "one step fewer is not";
    // Over 65,546 units the call needs far more than its budget, and fails
    // whatever the clock says.
    EXPECT_EQ(run(65546, kWorkAlone), -1);
}

// The largest single allocation while a call runs: a result over its
// budget must fail before it is built, not once it has grown past it.
std::atomic<size_t> largestAllocation{0};
// The replaced operator new records sizes only while this is true. Both variables are atomic
// because allocations may come from other threads at the same time.
std::atomic<bool> trackingAllocations{false};

TEST(ScriptRegExpBounds, AReplacementOverItsBudgetFailsBeforeItIsBuilt) {
    // 30,000 matches of "y", each replaced by what follows it: 450 million
    // units, against a budget of 16 MiB.
    const std::u16string subject(30000, u'y');
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setBudget(RegExpBudget{.resultBytes = 16u << 20});
    regex.setPattern(u"(y)");
    // The subject and the object are built before the recording starts and the flag is cleared
    // before the checks, so only what Replace allocates is counted. The maximum is never lowered
    // by the allocator, hence the reset here.
    largestAllocation = 0;
    trackingAllocations = true;
    const auto replaced = regex.Replace(subject, u"$'");
    trackingAllocations = false;
    EXPECT_FALSE(replaced.has_value());
    // A result string grown step by step toward 16 MiB would pass 4 MiB on its way, so staying
    // below it shows that the size was worked out first. The subject itself is only about 60 KB.
    EXPECT_LT(largestAllocation.load(), size_t{4} << 20)
        << "the result grew toward its budget before the call gave up";
    // Under the budget, the same replacement is built whole.
    const auto small = regex.Replace(std::u16string(100, u'y'), u"$'");
    ASSERT_TRUE(small.has_value());
    // The first of the 100 matches is replaced by 99 letters, the next by 98 and the last by none:
    // 99 * 100 / 2 = 4950.
    EXPECT_EQ(small->size(), size_t{99 * 100 / 2});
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
    // The dot doesn't cross a line feed, so each lazy gap stays within one song's line, and a
    // match runs from its "play" call to its closing tag. That gives one match for a line and 300
    // in all. No budget is set, so the default one has to be enough.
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

namespace {

TEST(ScriptRegExp, AnUnpairedSurrogateMatchesAsOneCharacterAndComesBackAsItself) {
    // 0xD800 alone has no well-formed UTF-8 encoding, so it is a text that a plain conversion for
    // a byte-based engine would lose or alter. The pair at the end is one character of two units,
    // which makes four matches from five units.
    const std::u16string subject = std::u16string(u"a") + char16_t(0xD800) + u"b\U0001F3B5";
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(u".");
    const auto matches = regex.Execute(subject);
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->Count(), 4);
    const std::u16string values[] = {u"a", std::u16string(1, char16_t(0xD800)), u"b",
                                     u"\U0001F3B5"};
    // Each start equals its match number because only the last character is wider than one unit.
    // Were the lone surrogate replaced by something longer or joined with the "b", the later
    // starts would shift.
    const int32_t starts[] = {0, 1, 2, 3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(matches->Item(i)->Value(), values[i]) << i;
        EXPECT_EQ(matches->Item(i)->FirstIndex(), starts[i]) << i;
    }
}

}  // namespace

#include "platform/regexp_dialect.h"

#include <re2/re2.h>

#include <random>

namespace {

// Every match of a translated pattern by RE2 alone, with its groups, as
// "start-end" pairs ("-" for a group that took no part).
std::vector<std::string> re2Alone(const std::string& pattern, const std::string& text) {
    const re2::RE2 re(pattern);
    std::vector<std::string> out;
    // Entry 0 is the whole match, hence one more than the number of groups.
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1);
    size_t start = 0;
    // The start may equal the size, so that an empty match at the very end is still found.
    while (start <= text.size() && re.Match(text, start, text.size(), re2::RE2::UNANCHORED,
                                            pieces.data(), static_cast<int>(pieces.size()))) {
        for (const auto& piece : pieces)
            out.push_back(piece.data() == nullptr
                              ? "-"
                              : std::to_string(piece.data() - text.data()) + "-" +
                                    std::to_string(piece.data() - text.data() + piece.size()));
        const size_t end = static_cast<size_t>(pieces[0].data() - text.data()) + pieces[0].size();
        // After an empty match the search moves on by one byte, or it would find the same one for
        // ever. After a longer match it goes on from its end, where an empty one may follow: "a*"
        // on "baa" gives 0-0, 1-3 and 3-3. A byte is a whole character here because the subjects
        // are ASCII.
        start = pieces[0].empty() ? end + 1 : end;
    }
    return out;
}

// Writes the object's spans in the same form as re2Alone, so the two lists compare directly. Span
// 0 is the whole match, and the offsets count bytes of the UTF-8 text. A failed call yields an
// empty list, which differs from RE2's as soon as RE2 finds anything.
std::vector<std::string> ours(const std::u16string& pattern, const std::string& text) {
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(pattern);
    const auto found = regex.ExecuteUtf8(text);
    std::vector<std::string> out;
    for (int32_t m = 0; found && m < found->Count(); ++m)
        for (size_t g = 0; g <= found->groups(); ++g) {
            const auto& span = found->span(m, g);
            out.push_back(span.start == platform::ScriptMatchSpans::kUnset
                              ? "-"
                              : std::to_string(span.start) + "-" + std::to_string(span.end));
        }
    return out;
}

// A random pattern of groups, alternations, classes and greedy and lazy
// quantifiers over a small alphabet.
std::u16string randomPattern(std::mt19937& random, int depth = 0) {
    static const char16_t* const atoms[] = {u"a", u"b", u".", u"[ab]", u"[^a]", u"\\d", u"ab"};
    // The two empty entries leave about a fifth of the terms without a quantifier. After the atom
    // "ab" a quantifier applies to the "b" alone.
    static const char16_t* const quantifiers[] = {u"",   u"",   u"*",  u"+",     u"?",
                                                  u"*?", u"+?", u"??", u"{1,2}", u"{0,2}?"};
    std::u16string out;
    const int terms = 1 + static_cast<int>(random() % 3);
    for (int t = 0; t < terms; ++t) {
        const unsigned kind = random() % 10;
        // Three kinds in ten open a group, but only down to depth 3, which is what ends the
        // recursion. Kind 0 makes a group that doesn't capture, 1 and 2 make capturing ones, and
        // about a third of the groups get a second alternative.
        if (depth < 3 && kind < 3) {
            std::u16string inner = randomPattern(random, depth + 1);
            if (random() % 3 == 0) inner += u"|" + randomPattern(random, depth + 1);
            out += (kind == 0 ? u"(?:" : u"(") + inner + u")";
        } else {
            out += atoms[random() % std::size(atoms)];
        }
        out += quantifiers[random() % std::size(quantifiers)];
    }
    return out;
}

// Where the two engines are said to read a pattern alike, the matches and
// groups are RE2's own, whichever engine found them.
TEST(ScriptRegExpEngines, PatternsBothEnginesReadAlikeGiveRe2sMatchesAndGroups) {
    // The standard fixes the output of mt19937 for a given seed, so a failure comes back with the
    // same pattern on each run. Adding or removing a draw changes all the cases after it.
    std::mt19937 random(20261231);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::u16string pattern = randomPattern(random);
        std::string subject;
        for (unsigned n = random() % 12; n > 0; --n) subject += "ab1\n"[random() % 4];
        const auto translated = platform::translatePattern(pattern, false, false);
        ASSERT_TRUE(translated) << std::string(pattern.begin(), pattern.end());
        // RE2 can judge only patterns that both engines read alike and that it can run itself. The
        // others are passed over here.
        if (!translated->sameOnBothEngines || translated->needsBacktracking) continue;
        ++compared;
        ASSERT_EQ(ours(pattern, subject), re2Alone(translated->pattern, subject))
            << std::string(pattern.begin(), pattern.end()) << " on \"" << subject << '"';
    }
    // Guards against an empty success: if the translation began to mark most patterns as
    // different, few comparisons would be left and the loop would still pass.
    EXPECT_GT(compared, 1000);
}

}  // namespace

#include "platform/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace {

// ---- The object beside an independent ECMAScript engine (node) ----------

struct OracleCase {
    // All three texts are UTF-16, and each case carries a replacement, so one answer covers both
    // Execute and Replace.
    std::u16string pattern, subject, replacement;
    bool ignoreCase = false, multiline = false, global = true;
};

// Four hex digits for each unit, so "a铃" becomes "006194c3". Spaces and line feeds in a text can't
// break the line format this way, and an unpaired surrogate gets through unchanged. The dash keeps
// an empty text from vanishing between two separators.
std::string hexOf(const std::u16string& text) {
    if (text.empty()) return "-";
    std::string out;
    char unit[8];
    for (const char16_t u : text) {
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(u));
        out += unit;
    }
    return out;
}

// One answer, in the oracle's line format, from our object.
std::string ourAnswer(const OracleCase& c) {
    ScriptRegExp regex;
    regex.setIgnoreCase(c.ignoreCase);
    regex.setMultiline(c.multiline);
    regex.setGlobal(c.global);
    regex.setPattern(c.pattern);
    const auto matches = regex.Execute(c.subject);
    if (!matches) return "E";
    // The line holds the match count, then for each match its index, value, group count and
    // groups, and last the replaced text. For "a(x)?" on "ba" with the replacement "x" it is "M 1
    // 1 0061 1 * 00620078". The oracle's answers are compared as whole strings, so a change of
    // format here has to be made there too.
    std::string out = "M " + std::to_string(matches->Count());
    for (int32_t i = 0; i < matches->Count(); ++i) {
        const platform::ScriptMatch& m = *matches->Item(i);
        out += " " + std::to_string(m.FirstIndex()) + " " + hexOf(m.Value()) + " " +
               std::to_string(m.SubMatches().size());
        // A star marks a group that took no part, and a dash one that matched the empty text.
        for (const auto& group : m.SubMatches()) out += " " + (group ? hexOf(*group) : "*");
    }
    const auto replaced = regex.Replace(c.subject, c.replacement);
    return out + " " + (replaced ? hexOf(*replaced) : "E");
}

// Small patterns of every construct of the dialect over a small alphabet.
class CaseMaker {
public:
    explicit CaseMaker(uint32_t seed) : random_(seed) {}

    OracleCase next() {
        OracleCase c;
        // The count must start from zero for each case, or a pattern could refer to groups of the
        // one before.
        groups_ = 0;
        c.pattern = disjunction(0);
        const unsigned flags = pick(8);
        c.ignoreCase = flags & 1;
        c.multiline = flags & 2;
        // A second draw is made only when the bit is clear, so about three cases in four are
        // global.
        c.global = (flags & 4) || pick(2);
        static const char16_t* const alphabet[] = {u"a",  u"A",  u"b",      u"B",   u"1",  u" ",
                                                   u"\n", u"\r", u"\t",     u"\v",  u"铃", u"声",
                                                   u"-",  u"_",  u"\u3000", u"aab", u"ab"};
        for (unsigned n = pick(10); n > 0; --n) c.subject += alphabet[pick(std::size(alphabet))];
        static const char16_t* const replacements[] = {u"<$&>", u"[$1]",  u"$2$1", u"$$",
                                                       u"x",    u"$`|$'", u"$9",   u""};
        c.replacement = replacements[pick(std::size(replacements))];
        return c;
    }

private:
    // n must not be zero; the one caller with a varying bound passes groups_ only after checking
    // that it is above zero.
    unsigned pick(size_t n) { return static_cast<unsigned>(random_() % n); }

    std::u16string disjunction(int depth) {
        std::u16string out = alternative(depth);
        while (pick(6) == 0) out += u"|" + alternative(depth);
        return out;
    }
    std::u16string alternative(int depth) {
        std::u16string out;
        for (unsigned n = 1 + pick(3); n > 0; --n) out += term(depth);
        return out;
    }
    std::u16string term(int depth) {
        static const char16_t* const atoms[] = {
            u"a",      u"b",      u"铃",    u".",   u"[a-c]", u"[^a]",    u"[铃声]",
            u"[\\d_]", u"[^\\s]", u"[\\S]", u"\\d", u"\\D",   u"\\w",     u"\\W",
            u"\\s",    u"\\S",    u"\\t",   u"\\n", u"\\x41", u"\\u94C3", u"\\cJ",
            u"\\-",    u" ",      u"B",     u"1"};
        static const char16_t* const assertions[] = {u"^", u"$", u"\\b", u"\\B"};
        static const char16_t* const quantifiers[] = {u"*",     u"+",  u"?",  u"{2}", u"{1,}",
                                                      u"{0,2}", u"*?", u"+?", u"??",  u"{1,2}?"};
        // Of 16 kinds, 0 and 1 make a capturing group, 2 a plain group, 3 a lookahead, 4 a
        // backreference, 5 an assertion and the rest an atom. From depth 3 on the first three
        // branches are closed, so kinds 0 to 3 fall through to a backreference, or to an assertion
        // while there is no group yet. That bounds the recursion.
        const unsigned kind = pick(16);
        std::u16string out;
        if (kind < 2 && depth < 3) {
            // Counted before its contents are made, so a backreference inside the group may name
            // the group itself, as in "(a\1)".
            ++groups_;
            out = u"(" + disjunction(depth + 1) + u")";
        } else if (kind < 3 && depth < 3) {
            out = u"(?:" + disjunction(depth + 1) + u")";
        } else if (kind < 4 && depth < 3) {
            out = (pick(2) ? u"(?=" : u"(?!") + disjunction(depth + 1) + u")";
            return out;  // a lookahead takes no quantifier
        } else if (kind < 5 && groups_ > 0) {
            out = u"\\" + std::u16string(1, static_cast<char16_t>(u'1' + pick(groups_)));
        } else if (kind < 6) {
            // Returned at once, since a quantifier after an assertion would make the pattern
            // invalid.
            return assertions[pick(std::size(assertions))];
        } else {
            out = atoms[pick(std::size(atoms))];
        }
        if (pick(3) == 0) out += quantifiers[pick(std::size(quantifiers))];
        return out;
    }

    std::mt19937 random_;
    unsigned groups_ = 0;
};

bool has(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

// Whether a quantifier follows a group that holds a capturing group or a
// part that can match the empty text.
bool repeatsAGroupWithCapturesOrEmptyParts(const std::u16string& p) {
    // A stack of the open parentheses finds the partner of each closing one; escapes and classes
    // are skipped so that brackets in them don't count. In "(a(b)c)+" the inner pair closes before
    // a "c" and is passed over, then the outer one closes before "+", and its body "a(b)c" holds a
    // capturing group, so the answer is true. For "(ab)+" it is false. The body is searched as
    // text, not parsed.
    std::vector<size_t> opens;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'\\') {
            ++i;
        } else if (p[i] == u'[') {
            while (i < p.size() && p[i] != u']') i += p[i] == u'\\' ? 2 : 1;
        } else if (p[i] == u'(') {
            opens.push_back(i);
        } else if (p[i] == u')' && !opens.empty()) {
            const size_t open = opens.back();
            opens.pop_back();
            const bool quantified = i + 1 < p.size() && std::u16string_view(u"*+?{").find(
                                                            p[i + 1]) != std::u16string_view::npos;
            if (!quantified) continue;
            const std::u16string body = p.substr(open + 1, i - open - 1);
            bool inner = false;
            for (size_t k = 0; k + 1 < body.size(); ++k)
                if (body[k] == u'(' && body[k + 1] != u'?' && (k == 0 || body[k - 1] != u'\\'))
                    inner = true;
            if (inner || has(body, u"*") || has(body, u"?") || has(body, u"{0") ||
                has(body, u"|") || has(body, u"^") || has(body, u"$") || has(body, u"\\b") ||
                has(body, u"\\B") || has(body, u"\\1") || has(body, u"\\2") || body.empty())
                return true;
        }
    }
    return false;
}

// Any parenthesis followed by "?" opens a group that doesn't capture or a lookahead, so only the
// others count.
unsigned capturingGroups(const std::u16string& p) {
    unsigned groups = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'\\') {
            ++i;
        } else if (p[i] == u'[') {
            while (i < p.size() && p[i] != u']') i += p[i] == u'\\' ? 2 : 1;
        } else if (p[i] == u'(' && (i + 1 >= p.size() || p[i + 1] != u'?')) {
            ++groups;
        }
    }
    return groups;
}

// The dialect's known differences from ECMAScript, each with its reason;
// empty when a disagreement on this case is none of them.
std::string knownDifference(const OracleCase& c) {
    const std::u16string& p = c.pattern;
    const unsigned groups = capturingGroups(p);
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        if (p[i] != u'\\') continue;
        // The subtraction is unsigned, so a character below "0" wraps to a large value and fails
        // the range test below.
        const auto one = static_cast<unsigned>(p[i + 1] - u'0');
        const auto two = one * 10 + static_cast<unsigned>(p[i + 2] - u'0');
        // "(a)\12" has one group: one is 1 and exists, two is 12 and doesn't, so the dialect reads
        // group 1 and a literal 2.
        if (one >= 1 && one <= 9 && p[i + 2] >= u'0' && p[i + 2] <= u'9' && one <= groups &&
            two > groups)
            return "\\nm is backreference n and a literal m when group n exists";
        // Skips the escaped character, so that the second half of an escaped backslash isn't taken
        // for the start of another escape.
        ++i;
    }
    if ((has(c.subject, u"\r") || has(c.subject, u"\u2028")) && has(p, u"."))
        return "\".\" matches everything but \"\\n\"";
    if (has(c.subject, u"\u3000") && (has(p, u"\\s") || has(p, u"\\S")))
        return "\\s is [ \\f\\n\\r\\t\\v] only";
    // Tried last, so a case that also has a cause in its subject gets that reason instead and is
    // run again without the character. The first reason that fits wins.
    if (repeatsAGroupWithCapturesOrEmptyParts(p))
        return "repeated groups keep an empty last iteration and the captures of earlier ones";
    return {};
}

std::string readable(const std::u16string& text) {
    return platform::fromUtf16(text, platform::kCodePageUtf8);
}

// Node's answers to the cases, one line each.
std::vector<std::string> nodeAnswers(const std::vector<OracleCase>& cases, const char* name) {
    const std::string folder = ::testing::TempDir();
    const std::string input = folder + "/" + name + ".cases", output = folder + "/" + name + ".out";
    {
        // The braces around this stream close the file, and so write out its buffer, before node
        // reads it.
        std::ofstream in(input);
        for (const auto& c : cases) {
            const std::string flags = std::string(c.ignoreCase ? "i" : "") +
                                      (c.multiline ? "m" : "") + (c.global ? "g" : "");
            in << (flags.empty() ? "-" : flags) << ' ' << hexOf(c.pattern) << ' '
               << hexOf(c.subject) << ' ' << hexOf(c.replacement) << '\n';
        }
    }
    const std::string command = "node " REGEXP_ORACLE " < " + input + " > " + output;
    std::vector<std::string> answers;
    // A failed command gives no answers, so callers must compare the number of answers with the
    // number of cases before they index into them.
    if (std::system(command.c_str()) != 0) return answers;
    std::ifstream out(output);
    for (std::string line; std::getline(out, line);) answers.push_back(line);
    return answers;
}

std::string described(const OracleCase& c) {
    return "/" + readable(c.pattern) + "/" + (c.ignoreCase ? "i" : "") + (c.multiline ? "m" : "") +
           (c.global ? "g" : "") + " on \"" + readable(c.subject) + "\"";
}

// The subject without what a known difference is about, where that is a
// character of the subject: the case must then agree.
std::optional<OracleCase> withoutTheCause(OracleCase c, const std::string& reason) {
    // The cause is read from the first characters of the reason text: a quote means the dot's
    // reason, "\s" the one about spaces, and anything else has no character to remove. Rewording a
    // reason in knownDifference can therefore change what is run again.
    const char16_t cause = reason.front() == '"'                        ? u'\r'
                           : reason.front() == '\\' && reason[1] == 's' ? u'\u3000'
                                                                        : u'\0';
    if (cause == u'\0') return std::nullopt;
    std::replace(c.subject.begin(), c.subject.end(), cause, u'x');
    // The dot's reason covers both the carriage return and U+2028, so both have to go.
    std::replace(c.subject.begin(), c.subject.end(), u'\u2028', u'x');
    return c;
}

TEST(ScriptRegExpAgainstNode, GeneratedCasesAgreeButForTheDialectsKnownDifferences) {
    CaseMaker maker(20261231);
    std::vector<OracleCase> cases;
    for (int i = 0; i < 4000; ++i) cases.push_back(maker.next());
    const std::vector<std::string> theirs = nodeAnswers(cases, "regexp");
    ASSERT_EQ(theirs.size(), cases.size()) << "node runs the oracle (scripts/setup installs it)";
    int agreed = 0;
    std::map<std::string, int> byReason;
    std::vector<OracleCase> rechecks;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Equal lines mean equal matches, indexes, groups and replaced text. Only a disagreement
        // is held against the known differences, so a case that fits one of them but agrees still
        // counts as agreed.
        const std::string ours = ourAnswer(cases[i]);
        if (ours == theirs[i]) {
            ++agreed;
            continue;
        }
        const std::string reason = knownDifference(cases[i]);
        if (reason.empty()) {
            ADD_FAILURE() << described(cases[i]) << "\n  ours: " << ours
                          << "\n  node: " << theirs[i];
            continue;
        }
        ++byReason[reason];
        if (auto recheck = withoutTheCause(cases[i], reason)) rechecks.push_back(*recheck);
    }
    // A difference put down to a character of the subject goes with it.
    const std::vector<std::string> again = nodeAnswers(rechecks, "regexp-rechecks");
    ASSERT_EQ(again.size(), rechecks.size());
    // A case may have had two causes, such as a carriage return and a U+3000. With one removed, it
    // may still differ if another known difference applies to what is left.
    for (size_t i = 0; i < rechecks.size(); ++i)
        if (ourAnswer(rechecks[i]) != again[i] && knownDifference(rechecks[i]).empty())
            ADD_FAILURE() << "still differs without its cause: " << described(rechecks[i]);
    std::printf("%zu cases: %d agree; the rest differ as the dialect does:\n", cases.size(),
                agreed);
    for (const auto& [reason, count] : byReason) std::printf("  %5d  %s\n", count, reason.c_str());
    // Keeps the known differences from swallowing too much: they may explain fewer than 500 of the
    // 4000 cases.
    EXPECT_GT(agreed, 3500);
}

}  // namespace

namespace {

// Cases written out where the generated ones never reach: the characters
// whose case rules differ between the dialect and Unicode's folding, with
// and without ignoreCase, in literals, classes, negated classes and class
// escapes, and the control escapes of a class.
TEST(ScriptRegExpAgainstNode, WrittenOutCasesAgree) {
    // Holds letters together with others that Unicode's case folding or upper-casing relates to
    // them, so a single search shows which of them a pattern takes in and which it leaves out.
    const std::u16string special =
        u"kK\u212AsS\u017F\u00E5\u00C5\u212B\u00DF\u1E9E\u03B8\u0398\u03D1\u03F4"
        u"\u03C9\u03A9\u2126\u00B5\u03BC\u039C\u0131iI\u1F80\u1F88";
    std::vector<OracleCase> cases;
    for (const char16_t* pattern : {u"k",
                                    u"K",
                                    u"\u212A",
                                    u"s",
                                    u"\u017F",
                                    u"\u00E5",
                                    u"\u212B",
                                    u"\u00DF",
                                    u"\u1E9E",
                                    u"\u03B8",
                                    u"\u03D1",
                                    u"\u03F4",
                                    u"\u2126",
                                    u"\u00B5",
                                    u"\u0131",
                                    u"\u1F80",
                                    u"\\w",
                                    u"\\W",
                                    u"[\\w]",
                                    u"[^\\W]",
                                    u"[^k]",
                                    u"[^s]",
                                    u"[^\u00E5]",
                                    u"[^\u00DF]",
                                    u"[^\u03B8]",
                                    u"[a-z]",
                                    u"[^a-z]",
                                    u"[\u00C0-\u00FF]",
                                    u"[\u0391-\u03A9]+",
                                    u"[^\u0391-\u03C9]",
                                    u"\\x6B",
                                    u"[\\u212A]",
                                    u"[\\c1]",
                                    u"[\\c_]",
                                    u"[\\c9\\cJ]",
                                    u"\\c1",
                                    u"[\\c*]"})
        for (const bool ignoreCase : {false, true})
            cases.push_back({pattern, special + u"\u0011\u001F\u0019\n\\c1*", u"<$&>", ignoreCase});
    // Each pattern runs with and without ignoreCase on one subject. Its tail holds the control
    // characters that the \c patterns may name and the plain text "\c1*", so either reading of
    // such an escape leaves a visible trace. No known difference is allowed for here: each line
    // must agree.
    const std::vector<std::string> theirs = nodeAnswers(cases, "regexp-written");
    ASSERT_EQ(theirs.size(), cases.size()) << "node runs the oracle (scripts/setup installs it)";
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ourAnswer(cases[i]), theirs[i]) << described(cases[i]);
}

}  // namespace

// The replaced allocation functions pair malloc with free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Serves the whole test program. The standard array form of new calls this one by default, so
// buffers of arrays are counted as well.
void* operator new(size_t size) {
    if (trackingAllocations.load(std::memory_order_relaxed)) {
        size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // A failed exchange loads the current maximum into seen, so the loop ends once this size
        // is stored or another thread has recorded one at least as large. Nothing in here may
        // allocate, or it would call itself.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc may return null for a size of zero, but operator new has to return a usable pointer,
    // hence the one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete have to be replaced
// along with it and hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
