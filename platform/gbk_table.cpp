#include "platform/gbk_table.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <vector>

namespace platform::gbk {
namespace {

constexpr char16_t kUnmapped = 0xFFFF;  // not a character, so free as a marker
constexpr char kDefaultCharacter = '?';

bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
size_t pairIndex(unsigned char lead, unsigned char trail) {
    return static_cast<size_t>(lead - 0x81) * 0xC0 + (trail - 0x40);
}

struct Tables {
    std::array<char16_t, 256> single{};  // kUnmapped for lead bytes
    std::vector<char16_t> pairs = std::vector<char16_t>(0x7E * 0xC0, kUnmapped);
    std::vector<uint16_t> encode = std::vector<uint16_t>(0x10000, 0);  // 0: unmapped (but U+0000)

    Tables() {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
            ucnv_open("windows-936-2000", &status), &ucnv_close);
        if (U_FAILURE(status)) return;
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        auto toUnicode = [&](const char* bytes, int32_t length) -> char16_t {
            UErrorCode error = U_ZERO_ERROR;
            UChar out[4];
            ucnv_reset(converter.get());
            const int32_t n = ucnv_toUChars(converter.get(), out, 4, bytes, length, &error);
            return U_SUCCESS(error) && n == 1 ? static_cast<char16_t>(out[0]) : kUnmapped;
        };
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            single[static_cast<size_t>(b)] =
                isLead(static_cast<unsigned char>(b)) ? kUnmapped : toUnicode(&byte, 1);
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                pairs[pairIndex(static_cast<unsigned char>(lead),
                                static_cast<unsigned char>(trail))] = toUnicode(pair, 2);
            }
        }
        // The encoding direction is ICU's own, which may differ from the
        // inverse of decoding where a mapping goes one way only.
        for (uint32_t c = 1; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const UChar unit = static_cast<UChar>(c);
            char bytes[4];
            UErrorCode error = U_ZERO_ERROR;
            ucnv_reset(converter.get());
            const int32_t n = ucnv_fromUChars(converter.get(), bytes, 4, &unit, 1, &error);
            if (U_FAILURE(error)) continue;
            if (n == 1) encode[c] = static_cast<unsigned char>(bytes[0]);
            if (n == 2)
                encode[c] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                  static_cast<unsigned char>(bytes[1]));
        }
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

}  // namespace

std::u16string decode(std::string_view bytes) {
    const Tables& t = tables();
    // GBK never needs more UTF-16 units than it has bytes.
    std::u16string out(bytes.size(), u'\0');
    char16_t* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *o++ = b;
            continue;
        }
        char16_t c = t.single[b];
        if (c == kUnmapped && isLead(b) && i + 1 < n && isTrail(in[i + 1])) {
            // A lead and a trail byte make one character, defined or not.
            c = t.pairs[pairIndex(b, in[i + 1])];
            ++i;
        }
        *o++ = c == kUnmapped ? u'?' : c;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string encode(std::u16string_view units) {
    const Tables& t = tables();
    std::string out(units.size() * 2, '\0');
    char* o = out.data();
    const size_t n = units.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(units[i + 1])) {
            ++i;  // a supplementary character: GBK has none
            *o++ = kDefaultCharacter;
            continue;
        }
        const uint16_t code = t.encode[u];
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

bool has(char32_t c) { return c == 0 || (c < 0x10000 && tables().encode[c] != 0); }

}  // namespace platform::gbk
