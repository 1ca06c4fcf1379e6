#include "regexp/engine.h"

#include "regexp/dialect.h"
#include "regexp/script_regexp.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace {

using regexp::ScriptRegExp;

TEST(ScriptRegExp, BacktrackingPatternsStayBounded) {
    // Catastrophic backtracking on PCRE2 ends at its limits instead of
    // hanging, and says so rather than answer "no match".
    ScriptRegExp regex;
    regex.setPattern(u"^(a+)+\\1$");
    EXPECT_EQ(regex.Execute(std::u16string(40, u'a') + u"!"), nullptr);
}

// Every match of a translated pattern by RE2 alone, with its groups, as
// "start-end" pairs ("-" for a group that took no part).
std::vector<std::string> re2Alone(const std::string& pattern, const std::string& text) {
    const re2::RE2 re(pattern);
    std::vector<std::string> out;
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1);
    size_t start = 0;
    while (start <= text.size() && re.Match(text, start, text.size(), re2::RE2::UNANCHORED,
                                            pieces.data(), static_cast<int>(pieces.size()))) {
        for (const auto& piece : pieces)
            out.push_back(piece.data() == nullptr
                              ? "-"
                              : std::to_string(piece.data() - text.data()) + "-" +
                                    std::to_string(piece.data() - text.data() + piece.size()));
        const size_t end = static_cast<size_t>(pieces[0].data() - text.data()) + pieces[0].size();
        start = pieces[0].empty() ? end + 1 : end;
    }
    return out;
}

std::vector<std::string> ours(const std::u16string& pattern, const std::string& text) {
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(pattern);
    const auto found = regex.ExecuteUtf8(text);
    std::vector<std::string> out;
    for (int32_t m = 0; found && m < found->Count(); ++m)
        for (size_t g = 0; g <= found->groups(); ++g) {
            const auto& span = found->span(m, g);
            out.push_back(span.start == regexp::ScriptMatchSpans::kUnset
                              ? "-"
                              : std::to_string(span.start) + "-" + std::to_string(span.end));
        }
    return out;
}

// A random pattern of groups, alternations, classes and greedy and lazy
// quantifiers over a small alphabet.
std::u16string randomPattern(std::mt19937& random, int depth = 0) {
    static const char16_t* const atoms[] = {u"a", u"b", u".", u"[ab]", u"[^a]", u"\\d", u"ab"};
    static const char16_t* const quantifiers[] = {u"",   u"",   u"*",  u"+",     u"?",
                                                  u"*?", u"+?", u"??", u"{1,2}", u"{0,2}?"};
    std::u16string out;
    const int terms = 1 + static_cast<int>(random() % 3);
    for (int t = 0; t < terms; ++t) {
        const unsigned kind = random() % 10;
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
    std::mt19937 random(20261231);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::u16string pattern = randomPattern(random);
        std::string subject;
        for (unsigned n = random() % 12; n > 0; --n) subject += "ab1\n"[random() % 4];
        const auto translated = regexp::translatePattern(pattern);
        ASSERT_TRUE(translated) << std::string(pattern.begin(), pattern.end());
        if (!translated->sameOnBothEngines || translated->needsBacktracking) continue;
        ++compared;
        ASSERT_EQ(ours(pattern, subject), re2Alone(translated->pattern, subject))
            << std::string(pattern.begin(), pattern.end()) << " on \"" << subject << '"';
    }
    EXPECT_GT(compared, 1000);
}

}  // namespace
