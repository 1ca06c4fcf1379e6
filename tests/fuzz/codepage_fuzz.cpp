// The code-page conversions, both directions, every code page and flag, the
// length explicit or -1: the converting call writes exactly what the
// measuring call announced, and a target one unit short is refused; UTF-8
// straight to GBK agrees with the way through UTF-16.
#include "platform/codepage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kCodePages[] = {0, 936, 65001, 1252};
constexpr unsigned kFlags[] = {0, platform::kCompositeCheck, 0x8};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned codePage = kCodePages[data[0] & 3];
    const unsigned flags = kFlags[(data[0] >> 2) % 3];
    const bool terminated = (data[0] & 0x20) != 0;
    const bool toWide = (data[0] & 0x40) != 0;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (toWide) {
        const int length = terminated ? -1 : static_cast<int>(bytes.size());
        const int needed =
            platform::multiByteToWideChar(codePage, flags, bytes.c_str(), length, nullptr, 0);
        check(needed >= 0);
        if (needed == 0) return 0;
        std::vector<char16_t> out(static_cast<size_t>(needed) + 1, u'\x7777');
        check(platform::multiByteToWideChar(codePage, flags, bytes.c_str(), length, out.data(),
                                            needed) == needed);
        check(out[static_cast<size_t>(needed)] == u'\x7777');  // nothing past what was announced
        if (needed > 1)
            check(platform::multiByteToWideChar(codePage, flags, bytes.c_str(), length, out.data(),
                                                needed - 1) == 0);
        // UTF-8 straight to GBK is the way through UTF-16 in one pass.
        if (codePage == 65001 && flags == 0 && !terminated) {
            const std::u16string units(out.data(), static_cast<size_t>(needed));
            check(platform::utf8ToGbk(bytes).bytes() == platform::utf16ToGbk(units).bytes());
            const int composed = platform::wideCharToMultiByte(936, platform::kCompositeCheck,
                                                               units.data(), needed, nullptr, 0);
            std::string gbk(static_cast<size_t>(composed), '\0');
            if (composed > 0)
                check(platform::wideCharToMultiByte(936, platform::kCompositeCheck, units.data(),
                                                    needed, gbk.data(), composed) == composed);
            check(platform::utf8ToGbkComposed(bytes).bytes() == gbk);
        }
    } else {
        std::u16string units(bytes.size() / 2, u'\0');
        if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
        const int length = terminated ? -1 : static_cast<int>(units.size());
        const int needed =
            platform::wideCharToMultiByte(codePage, flags, units.c_str(), length, nullptr, 0);
        check(needed >= 0);
        if (needed == 0) return 0;
        std::vector<char> out(static_cast<size_t>(needed) + 1, '\x77');
        check(platform::wideCharToMultiByte(codePage, flags, units.c_str(), length, out.data(),
                                            needed) == needed);
        check(out[static_cast<size_t>(needed)] == '\x77');
        if (needed > 1)
            check(platform::wideCharToMultiByte(codePage, flags, units.c_str(), length, out.data(),
                                                needed - 1) == 0);
        // GBK back to UTF-16 and again gives the same bytes: the table is one mapping.
        if (codePage == 936 && flags == 0 && !terminated) {
            const platform::Text gbk =
                platform::Text::fromGbkBytes(std::string(out.data(), out.size() - 1));
            check(platform::utf16ToGbk(platform::gbkToUtf16(gbk)) == gbk);
        }
    }
    return 0;
}
