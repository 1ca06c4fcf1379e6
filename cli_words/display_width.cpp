#include "cli_words/display_width.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace cli_words {

namespace {

std::size_t columnsOf(UChar32 c) {
    if (c < 0) return 1;  // a byte that is not UTF-8
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        (category == U_FORMAT_CHAR && c != 0x00ad))
        return 0;
    // The vowels and final consonants of a Hangul syllable join its first letter.
    const auto hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return 2;
    return 1;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t columns = 0;
    // ICU walks at most 2 GB at once: a longer text is taken in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    while (!text.empty()) {
        std::size_t piece = std::min(text.size(), kPiece);
        // A piece ends before a character's continuation bytes.
        while (piece < text.size() && piece > kPiece - 4 &&
               (static_cast<uint8_t>(text[piece]) & 0xc0) == 0x80)
            --piece;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(piece);
        int32_t at = 0;
        while (at < length) {
            UChar32 c;
            U8_NEXT(bytes, at, length, c);
            columns += columnsOf(c);
        }
        text.remove_prefix(piece);
    }
    return columns;
}

}  // namespace cli_words
