// A GBK text as the regular-expression object reads it, in UTF-8, with the
// way back from UTF-8 offsets to the text's own bytes: the page is converted
// once and every match and group is read from the text itself.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace listing {

class GbkSubject {
public:
    GbkSubject() = default;
    // utf8() holds the text up to its first NUL, where the object's strings
    // end.
    explicit GbkSubject(platform::Text text);

    [[nodiscard]] const platform::Text& text() const { return text_; }
    [[nodiscard]] std::string_view utf8() const { return utf8_; }
    // Once the engine has read it: the texts come from the text itself.
    void releaseUtf8() { std::string().swap(utf8_); }

    // The text between two character boundaries of utf8(), as GBK: the
    // text's own bytes, or, where it holds bytes that do not come back as
    // themselves through UTF-16 (undefined ones, say), what that way gives.
    [[nodiscard]] platform::Text textAt(size_t utf8Start, size_t utf8End) const;

    // The characters (UTF-16 units) before a character boundary of utf8(),
    // which may have been released.
    [[nodiscard]] size_t charactersBefore(size_t utf8Offset) const;

private:
    // Characters of the same widths in both encodings, one after another.
    struct Run {
        size_t utf8Start;
        size_t gbkStart;
        unsigned char utf8Width;
        unsigned char gbkWidth;
    };
    [[nodiscard]] size_t gbkOffset(size_t utf8Offset) const;

    platform::Text text_;
    std::string utf8_;
    std::vector<Run> runs_;
    bool roundTrips_ = true;
};

}  // namespace listing
