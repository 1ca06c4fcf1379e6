/*
 * Asks ICU once for every mapping of code page 936 and from then on converts by table alone. The
 * encoding table is filled first, because each decoding entry is checked against it to learn
 * whether its bytes come back. The tables are built at the first use of Tables::instance() and do
 * not change afterwards, so threads can share them without a lock. If the converter cannot be
 * opened they keep their defaults, and decode and encode then give "?" for everything but ASCII.
 */
#include "platform/gbk_table.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>

namespace platform::gbk {
namespace {

constexpr char kDefaultCharacter = '?';

}  // namespace

const Tables& Tables::instance() {
    static const Tables tables;
    return tables;
}

Tables::Tables() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open("windows-936-2000", &status), &ucnv_close);
    if (U_FAILURE(status)) return;
    // With the stop callbacks ICU reports an unmapped character as an error. Its default is to
    // write a substitute, which would enter the tables as a real mapping.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    // The encoding direction is ICU's own, which may differ from the inverse
    // of decoding where a mapping goes one way only.
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const UChar unit = static_cast<UChar>(c);
        char bytes[4];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        const int32_t n = ucnv_fromUChars(converter.get(), bytes, 4, &unit, 1, &error);
        if (U_FAILURE(error)) continue;
        // The casts keep a byte of 0x80 or more from being sign-extended. Bytes 0xB0 0xA1 are
        // stored as 0xB0A1.
        if (n == 1) encode_[c] = static_cast<unsigned char>(bytes[0]);
        if (n == 2)
            encode_[c] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                               static_cast<unsigned char>(bytes[1]));
    }
    // Where several byte sequences decode to one unit, only the one that encode_ holds for it is
    // marked as round-tripping.
    auto entryOf = [&](const char* bytes, int32_t length, unsigned code) {
        UErrorCode error = U_ZERO_ERROR;
        UChar out[4];
        ucnv_reset(converter.get());
        const int32_t n = ucnv_toUChars(converter.get(), out, 4, bytes, length, &error);
        if (U_FAILURE(error) || n != 1) return Entry{};
        const auto unit = static_cast<char16_t>(out[0]);
        return Entry{unit, encode_[unit] == code};
    };
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        if (!isLead(static_cast<unsigned char>(b))) single_[b] = entryOf(&byte, 1, b);
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            // The slot for 0x7F stays unused, which keeps the index plain arithmetic: 0xB0 0xA1
            // lies at 47 * 192 + 97 = 9121.
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            pairs_[pairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))] =
                entryOf(pair, 2, lead << 8 | trail);
        }
    }
}

std::u16string decode(std::string_view bytes) {
    const Tables& t = Tables::instance();
    // GBK never needs more UTF-16 units than it has bytes.
    std::u16string out(bytes.size(), u'\0');
    char16_t* o = out.data();
    for (size_t i = 0; i < bytes.size();) {
        const Character c = t.characterAt(bytes, i);
        *o++ = c.unit;
        i += c.length;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string encode(std::u16string_view units) {
    const Tables& t = Tables::instance();
    std::string out(units.size() * 2, '\0');
    char* o = out.data();
    const size_t n = units.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = units[i];
        // Besides being quicker, this keeps U+0000, whose table code 0 would read as a missing
        // character.
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        // A pair gives one "?", not two. An unpaired surrogate goes on to the table, where its
        // code was left at 0.
        if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(units[i + 1])) {
            ++i;  // a supplementary character: GBK has none
            *o++ = kDefaultCharacter;
            continue;
        }
        const uint16_t code = t.codeOf(u);
        if (code == 0) {
            *o++ = kDefaultCharacter;
        } else if (code < 0x100) {
            *o++ = static_cast<char>(code);
        } else {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

bool has(char32_t c) {
    // The range is tested before the cast, which would cut U+10041 down to U+0041 and answer for
    // "A".
    return c == 0 || (c < 0x10000 && Tables::instance().codeOf(static_cast<char16_t>(c)) != 0);
}

}  // namespace platform::gbk
