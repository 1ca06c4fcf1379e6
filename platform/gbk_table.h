// Code page 936 as lookup tables, read once from ICU's windows-936-2000
// converter, so that converting is a table look-up per character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gbk {

// GBK bytes to UTF-16. A byte sequence that the code page does not define
// becomes "?".
[[nodiscard]] std::u16string decode(std::string_view bytes);

// UTF-16 to GBK bytes. A character that the code page lacks, and an unpaired
// surrogate, becomes "?".
[[nodiscard]] std::string encode(std::u16string_view units);

// Whether the code page has the character.
[[nodiscard]] bool has(char32_t c);

// One character of a GBK text: its UTF-16 unit ("?" where the code page
// defines none), the bytes it takes, and whether encoding the unit gives
// those bytes back.
struct Character {
    char16_t unit;
    unsigned char length;
    bool roundTrips;
};

// The tables themselves, for converters that walk a text one character at a
// time.
class Tables {
public:
    [[nodiscard]] static const Tables& instance();

    // The character that starts at bytes[at], by decode's rules: a lead byte
    // followed by a trail byte is one character, defined or not; any other
    // byte is one on its own.
    [[nodiscard]] Character characterAt(std::string_view bytes, size_t at) const {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b < 0x80) return {b, 1, true};
        if (isLead(b) && at + 1 < bytes.size()) {
            const auto trail = static_cast<unsigned char>(bytes[at + 1]);
            if (isTrail(trail)) {
                const Entry& e = pairs_[pairIndex(b, trail)];
                return {e.unit, 2, e.roundTrips};
            }
        }
        return {single_[b].unit, 1, single_[b].roundTrips};
    }

    // The code of a character of the Basic Multilingual Plane: one byte
    // (below 0x100) or lead << 8 | trail; 0 where the code page lacks it (and
    // for U+0000).
    [[nodiscard]] uint16_t codeOf(char16_t c) const { return encode_[c]; }

    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

private:
    Tables();
    static bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
    static bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
    static size_t pairIndex(unsigned char lead, unsigned char trail) {
        return static_cast<size_t>(lead - 0x81) * 0xC0 + (trail - 0x40);
    }

    struct Entry {
        char16_t unit = u'?';
        bool roundTrips = false;
    };
    std::array<Entry, 256> single_{};  // a lead byte on its own is undefined
    std::vector<Entry> pairs_ = std::vector<Entry>(0x7E * 0xC0);
    std::vector<uint16_t> encode_ = std::vector<uint16_t>(0x10000, 0);
};

}  // namespace platform::gbk
