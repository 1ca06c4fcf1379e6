#include "base/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FileName, KeepsEveryCharacterANameHoldsAndReplacesTheRest) {
    const struct {
        std::string name, safe;
    } cases[] = {
        {"\xE6\x99\xA8\xE6\x9B\xA6.mp3", "\xE6\x99\xA8\xE6\x9B\xA6.mp3"},  // 晨曦.mp3
        {"\xF0\x9F\x8E\xB5 \xED\x95\x9C\xC3\xA9", "\xF0\x9F\x8E\xB5 \xED\x95\x9C\xC3\xA9"},
        {"a/b\\c:d*e?f\"g<h>i|j\x01\x1F", "a_b_c_d_e_f_g_h_i_j__"},
        {std::string("x\xFF\xC3y.mp3\0.txt", 13), "x__y.mp3"},  // up to the NUL
        {"cut\xE6\x99", "cut__"},                               // a character cut off
        {"\xC0\xAF\xED\xA0\x80", "_____"},                      // overlong, a surrogate
        {"\xF4\x90\x80\x80", "____"},                           // past U+10FFFF
        {"..hidden", "..hidden"},                               // the caller's to judge
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base::safeFileName(c.name), c.safe) << c.name;
}

}  // namespace
