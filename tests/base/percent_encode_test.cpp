/*
 * Checks percent encoding byte by byte, with the kept bytes given as a string or as a predicate.
 */
#include "base/percent_encode.h"

#include <gtest/gtest.h>

namespace {

TEST(PercentEncode, KeepsTheUnreservedAndWhatIsAskedAndEncodesEveryOtherByte) {
    const struct {
        std::string bytes, alsoKept, encoded;
    } cases[] = {
        {"Az09-._~", "", "Az09-._~"},
        {"a b/c", "", "a%20b%2Fc"},
        {"a b/c", "/", "a%20b/c"},
        {"\xE9\x93\x83.mp3", "", "%E9%93%83.mp3"},
        {std::string("\0\x7F\xFF%", 4), "", "%00%7F%FF%25"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::percentEncoded(c.bytes, c.alsoKept), c.encoded) << c.bytes;
    // The predicate decides alone: refusing everything encodes even the letters and the hyphen,
    // which the string form keeps.
    EXPECT_EQ(base::percentEncoded("a-b", [](unsigned char) { return false; }), "%61%2D%62");
}

}  // namespace
