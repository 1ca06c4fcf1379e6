/*
 * Checks the tables behind ignoreCase from two sides: caseMates for a single character and
 * caseMatesOutside for the ranges of a class. Both return plain lists of code points that are
 * compared whole, so order and duplicates count.
 */
#include "regexp/ignore_case.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Points = std::vector<char32_t>;

TEST(IgnoreCase, CharactersMatchByTheirOneUnitUpperCase) {
    struct Case {
        const char* what;
        char32_t c;
        // A character with partners is listed among its own mates, in ascending order. One that
        // matches only itself has an empty list, not a list of one.
        Points mates;
    } const cases[] = {
        {"an ASCII letter and its capital", U'k', {U'K', U'k'}},
        {"the Kelvin sign matches only itself", U'\u212A', {}},
        {"the long s never matches an ASCII letter", U'\u017F', {}},
        {"theta, its capital and its symbol", U'\u03B8', {U'\u0398', U'\u03B8', U'\u03D1'}},
        {"sharp s, whose upper case is two letters", U'\u00DF', {}},
        {"a digit", U'1', {}},
        {"above the BMP", U'\U0001F3B5', {}},
    };
    for (const auto& c : cases) EXPECT_EQ(regexp::caseMates(c.c), c.mates) << c.what;
}

// Members already in the class are left out of the answer. Both a-m and c-z hold the letters c to
// m, yet their capitals appear once.
TEST(IgnoreCase, AClassGainsTheMatesOfItsMembersOnly) {
    Points capitals;
    for (char32_t c = U'A'; c <= U'Z'; ++c) capitals.push_back(c);
    struct Case {
        const char* what;
        regexp::CodePointRanges ranges;
        Points added;
    } const cases[] = {
        {"a-z gains A-Z, not the Kelvin sign or the long s", {{U'a', U'z'}}, capitals},
        {"overlapping ranges count once", {{U'a', U'm'}, {U'c', U'z'}}, capitals},
        {"a class with both cases gains nothing", {{U'A', U'Z'}, {U'a', U'z'}}, {}},
        {"theta gains its capital and its symbol",
         {{U'\u03B8', U'\u03B8'}},
         {U'\u0398', U'\u03D1'}},
        {"no cased member", {{U'0', U'9'}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(regexp::caseMatesOutside(c.ranges), c.added) << c.what;
}

}  // namespace
