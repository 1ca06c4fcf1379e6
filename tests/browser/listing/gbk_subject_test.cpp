#include "browser/listing/gbk_subject.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using listing::GbkSubject;
using platform::Text;

// The UTF-8 offsets where characters begin, and the end.
std::vector<size_t> boundaries(std::string_view utf8) {
    std::vector<size_t> out;
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(utf8.size());
    return out;
}

// Every piece between two character boundaries reads as the way through
// UTF-16 reads it, and counts the characters that way does.
TEST(GbkSubject, EveryPieceReadsAsTheWayThroughUtf16) {
    const std::pair<const char*, std::string> cases[] = {
        {"ASCII", "<li>ringtone</li>"},
        {"Chinese between ASCII", "a\xC1\xE5\xC9\xF9z \xC1\xE5"},
        {"the euro sign, one byte for three",
         "1\x80\xC1\xE5\x80"
         "2"},
        {"bytes GBK does not define",
         "a\xFF"
         "b\xA2\xA0"},
        {"a lead byte before ASCII",
         "\xC1"
         "a\xC1"},
        {"a NUL ends what the engine reads", std::string("\xC1\xE5\0tail", 7)},
    };
    for (const auto& [what, bytes] : cases) {
        const Text text = Text::fromGbkBytes(bytes);
        const Text upToNul = text.substr(0, bytes.find('\0'));
        GbkSubject subject(text);
        ASSERT_EQ(subject.utf8(), platform::gbkToUtf8(upToNul)) << what;
        const std::u16string units = platform::gbkToUtf16(upToNul);
        const std::vector<size_t> at = boundaries(subject.utf8());
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_EQ(subject.charactersBefore(at[i]), i) << what;
            for (size_t j = i; j < at.size(); ++j)
                EXPECT_EQ(subject.textAt(at[i], at[j]).bytes(),
                          platform::utf16ToGbk(units.substr(i, j - i)).bytes())
                    << what << " from " << i << " to " << j;
        }
        subject.releaseUtf8();
        EXPECT_EQ(subject.charactersBefore(at.back()), at.size() - 1) << what;
        EXPECT_EQ(subject.text(), text) << what;
    }
}

// A text that comes back through UTF-16 as itself is read from its own bytes.
TEST(GbkSubject, PiecesOfACleanTextAreItsOwnBytes) {
    const Text text = Text::fromGbkBytes("id=\xC1\xE5\xC9\xF9&n=1");
    GbkSubject subject(text);
    EXPECT_EQ(subject.textAt(3, 9), Text::fromGbkBytes("\xC1\xE5\xC9\xF9"));
}

}  // namespace
