#include "regexp/utf8.h"

#include "platform/ascii_run.h"

#include <algorithm>

namespace regexp {

bool isWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto tail = [&](size_t at, unsigned low = 0x80, unsigned high = 0xBF) {
        return at < n && p[at] >= low && p[at] <= high;
    };
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i = platform::endOfAscii(text, i);
            continue;
        }
        const unsigned b = p[i];
        if (b >= 0xC2 && b <= 0xDF && tail(i + 1)) {
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF &&
                   tail(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && tail(i + 2)) {
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 &&
                   tail(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && tail(i + 2) &&
                   tail(i + 3)) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

size_t codePointLength(std::string_view text, size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

}  // namespace regexp
