// The dialect translator: any pattern gives a valid translation or none, and
// what it gives is valid UTF-8 for the engines, within the group limit.
#include "regexp/dialect.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::u16string pattern((size - 1) / 2, u'\0');
    if (!pattern.empty()) std::memcpy(pattern.data(), data + 1, pattern.size() * 2);
    const auto translated = regexp::translatePattern(
        pattern, {.ignoreCase = (data[0] & 1) != 0, .multiline = (data[0] & 2) != 0});
    if (!translated) return 0;
    if (translated->groupCount > regexp::kMaxCapturingGroups) std::abort();
    const std::string& out = translated->pattern;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(out.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(out.data(), i, length, c);
        if (c < 0) std::abort();  // not UTF-8
    }
    return 0;
}
