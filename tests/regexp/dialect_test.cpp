/*
 * Runs tables of patterns through ScriptRegExp and compares what comes back with the answers
 * listed beside them. Each case builds a fresh object, sets its flags and pattern and calls
 * Execute, so no case leaves state behind for the next. The matches are then read through Count
 * and Item. A null result means the call gave no answer, which is not the same as a collection
 * without matches, and the tests keep the two apart. The first table compares values only, the
 * second also where each match starts, and the last only whether a pattern is accepted.
 */
#include "regexp/dialect.h"

#include "regexp/script_regexp.h"
#include "repeated_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using regexp::ScriptRegExp;
using regexptest::repeated;

// The cases fill this by position, so the order of the fields matters: {true} ignores case,
// {false, true} turns on multi-line, and only a third value can turn global off. Fields left out
// keep their defaults, so {} is a case-sensitive, single-line search for all matches.
struct Flags {
    bool ignoreCase = false;
    bool multiline = false;
    bool global = true;
};

// Gives the matched texts in the order the collection holds them, without their positions or
// groups. The flags and the pattern are set before Execute, since the object carries them and the
// call takes only the subject.
std::vector<std::u16string> matchValues(const std::u16string& pattern,
                                        const std::u16string& subject, Flags flags = {}) {
    ScriptRegExp regex;
    regex.setIgnoreCase(flags.ignoreCase);
    regex.setMultiline(flags.multiline);
    regex.setGlobal(flags.global);
    regex.setPattern(pattern);
    const auto matches = regex.Execute(subject);
    EXPECT_TRUE(matches) << "pattern rejected";
    std::vector<std::u16string> values;
    // The expectation above does not end the function, so the null result must not reach the loop
    // below. A case that expects no matches still fails on a rejected pattern, because that
    // expectation has already been recorded.
    if (!matches) return values;
    for (int i = 0; i < matches->Count(); ++i) values.push_back(matches->Item(i)->Value());
    return values;
}

using Values = std::vector<std::u16string>;

// An empty expected list says that the pattern is accepted and finds nothing, not that it is
// refused. The what text is shown only when the comparison fails.
struct DialectCase {
    const char* what;
    std::u16string pattern;
    std::u16string subject;
    Flags flags;
    Values expected;
};

TEST(ScriptRegExp, Dialect) {
    // A few answers need working out. For "x*" on "ab" there are three empty matches, at 0, at 1
    // and at the end. For "a*" on "baa" there is an empty one at 0, then "aa" from 1 to 3, then
    // another empty one at 3, where the last match ended. "\101" names no existing group, so it is
    // read as octal: 64 + 1 = 65, the letter A. "(a)\10" has one group, so it reads as group 1
    // followed by a literal 0 and matches "aa0".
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
    // Indexes count UTF-16 units. For "\B" on "a铃" the start and the place after "a" are word
    // boundaries, as only "a" is a word character, so the end is left: 2, although the text is
    // four bytes long in UTF-8. For "^$" on "a\r\nb" the one empty line lies between the CR and
    // the LF, at 2: the CR before it makes a line start and the LF after it a line end. For
    // "[\D]+[\W]" on "a1b!" the "a" is followed by a word character, so the match starts at 2.
    struct Case {
        const char* what;
        std::u16string pattern;
        std::u16string subject;
        Flags flags;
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
        // This has to be the fatal form, because the loop below dereferences the result. It ends
        // the whole test, so later cases do not run after a rejected pattern.
        ASSERT_TRUE(matches) << c.what;
        std::vector<std::pair<int32_t, std::u16string>> found;
        for (int32_t i = 0; i < matches->Count(); ++i)
            found.emplace_back(matches->Item(i)->FirstIndex(), matches->Item(i)->Value());
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(ScriptRegExpBounds, PatternsBeyondTheNestingAndGroupLimitsAreInvalid) {
    // The pairs sit on both sides of each limit: 1000 nested groups and 200 capturing groups are
    // accepted, one more of either is not. The far larger counts check that a pattern way past the
    // limit is refused in the same orderly way, with a null result.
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
        // Only the null check matters here, not the matches. The pattern with 200 groups needs 200
        // letters and cannot match "aaa", yet it counts as valid because Execute still returns a
        // collection, if an empty one.
        EXPECT_EQ(regex.Execute(u"aaa") != nullptr, c.valid) << c.what;
    }
}

}  // namespace
