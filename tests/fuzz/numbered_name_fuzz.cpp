// A target's numbered names from any name: each fits the file system's
// limit, carries its number, and keeps a well-formed UTF-8 name well formed.
#include "storing/no_replace.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Feeds arbitrary names to storing::numberedName and aborts when a result breaks a rule. The first
// input byte picks the number and the rest is the name. The wellFormed check judges name and
// result alike: it takes a character's length from its lead byte, then looks at the bytes that
// must follow.
bool wellFormed(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Gives 2 to 1787 (2 + 255 * 7), so the number takes from one to four digits of the name's
    // room.
    const int number = 2 + data[0] * 7;
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    if (name.empty() || name.size() > NAME_MAX ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return 0;
    const std::string numbered = storing::numberedName(name, number);
    if (numbered.size() > NAME_MAX) std::abort();
    if (numbered.find(" (" + std::to_string(number) + ")") == std::string::npos) std::abort();
    // A name that was not UTF-8 to begin with binds the result to nothing.
    if (wellFormed(name) && !wellFormed(numbered)) std::abort();
    return 0;
}
