/*
 * Checks how ScriptRegExp reports patterns it rejects and a flag it does not let the caller turn
 * on.
 */
#include "regexp/script_regexp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using regexp::ScriptRegExp;

TEST(ScriptRegExp, InvalidPatternsMakeExecuteFail) {
    for (const std::u16string pattern : {u"(a", u"a)", u"[a", u"*a", u"a**", u"a{3,2}", u"[z-a]",
                                         u"(?<n>a)", u"(?<=a)b", u"a\\", u"^*"}) {
        ScriptRegExp regex;
        regex.setPattern(pattern);
        EXPECT_EQ(regex.Execute(u"aaa"), nullptr) << std::string(pattern.begin(), pattern.end());
        EXPECT_FALSE(regex.Replace(u"aaa", u"x"));
    }
}

TEST(ScriptRegExp, SinglelineCannotBeWritten) {
    ScriptRegExp regex;
    EXPECT_FALSE(regex.setSingleline(true));
    regex.setPattern(u"a.b");
    // The pattern is valid, so a result with a count of zero comes back, not nullptr; the dot does
    // not match the newline.
    EXPECT_EQ(regex.Execute(u"a\nb")->Count(), 0);
}

}  // namespace
