/*
 * Checks how a match reports its position, value and groups in UTF-16 units. The subjects hold
 * characters that take one unit, a surrogate pair, or half of a pair, where counting characters,
 * bytes or units gives different numbers.
 */
#include "regexp/match_collection.h"

#include "regexp/script_regexp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using regexp::ScriptRegExp;

TEST(ScriptRegExp, GroupsAndFirstIndex) {
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(u"(x)?(b)");
    // A supplementary character takes two UTF-16 units before the match.
    const auto matches = regex.Execute(u"\U0001F3B5铃b");
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->Count(), 1);
    const auto* match = matches->Item(0);
    // The pair takes units 0 and 1 and 铃 takes unit 2, so "b" is at 3.
    EXPECT_EQ(match->FirstIndex(), 3);
    ASSERT_EQ(match->SubMatches().size(), 2u);
    EXPECT_FALSE(match->SubMatches()[0].has_value()) << "a group that took no part";
    EXPECT_EQ(match->SubMatches()[1], u"b");
    EXPECT_EQ(matches->Item(1), nullptr);
    EXPECT_EQ(matches->Item(-1), nullptr);
}

TEST(ScriptRegExp, AnUnpairedSurrogateMatchesAsOneCharacterAndComesBackAsItself) {
    // The unit after 0xD800 is "b", not a low surrogate, so the high one stays unpaired.
    const std::u16string subject = std::u16string(u"a") + char16_t(0xD800) + u"b\U0001F3B5";
    ScriptRegExp regex;
    regex.setGlobal(true);
    regex.setPattern(u".");
    const auto matches = regex.Execute(subject);
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->Count(), 4);
    const std::u16string values[] = {u"a", std::u16string(1, char16_t(0xD800)), u"b",
                                     u"\U0001F3B5"};
    // The last match starts at 3 and is two units long, so four matches cover five units.
    const int32_t starts[] = {0, 1, 2, 3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(matches->Item(i)->Value(), values[i]) << i;
        EXPECT_EQ(matches->Item(i)->FirstIndex(), starts[i]) << i;
    }
}

}  // namespace
