#include "platform/codepage.h"

#include "platform/gbk_table.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace platform {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

std::optional<unsigned> resolve(unsigned codePage) {
    if (codePage == kCodePageSystem) return kCodePageGbk;
    if (codePage == kCodePageGbk || codePage == kCodePageUtf8) return codePage;
    return std::nullopt;
}

std::u16string decode(unsigned codePage, std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    if (codePage == kCodePageUtf8) {
        // UTF-8 never needs more UTF-16 units than it has bytes.
        out.resize(bytes.size());
        int32_t written = 0;
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, bytes.data(),
                             static_cast<int32_t>(bytes.size()), kReplacementCharacter, nullptr,
                             &status);
        out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    } else {
        out = gbk::decode(bytes);
    }
    return out;
}

// Non-spacing marks start at U+0300: most characters are passed over by the first test.
bool isMark(UChar32 c) { return c >= 0x300 && u_charType(c) == U_NON_SPACING_MARK; }

bool hasMark(std::u16string_view units) {
    return std::any_of(units.begin(), units.end(), [](char16_t u) { return isMark(u); });
}

// A base character followed by non-spacing marks becomes the precomposed
// character where one exists and GBK holds it; the rest stay apart.
std::u16string composeForGbk(std::u16string_view units) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::u16string out;
    out.reserve(units.size());
    const auto length = static_cast<int32_t>(units.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 base;
        U16_NEXT(units.data(), i, length, base);
        while (U_SUCCESS(status) && i < length) {
            int32_t next = i;
            UChar32 mark;
            U16_NEXT(units.data(), next, length, mark);
            if (!isMark(mark)) break;
            UChar32 composite = nfc->composePair(base, mark);
            if (composite < 0 || !gbk::has(static_cast<char32_t>(composite))) break;
            base = composite;
            i = next;
        }
        UChar buffer[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(buffer, n, base);
        out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

std::string encode(unsigned codePage, unsigned flags, std::u16string_view units) {
    std::string out;
    if (units.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    if (codePage == kCodePageUtf8) {
        // Each UTF-16 unit gives at most three UTF-8 bytes.
        out.resize(units.size() * 3);
        int32_t written = 0;
        u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, units.data(),
                           static_cast<int32_t>(units.size()), kReplacementCharacter, nullptr,
                           &status);
        out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
        return out;
    }
    std::u16string composed;
    if ((flags & kCompositeCheck) && hasMark(units)) {
        composed = composeForGbk(units);
        units = composed;
    }
    return gbk::encode(units);
}

bool flagsAllowed(unsigned codePage, unsigned flags, bool toMultiByte) {
    if (codePage == kCodePageUtf8) return flags == 0;
    const unsigned known = toMultiByte ? kCompositeCheck : 0u;
    return (flags & ~known) == 0;
}

}  // namespace

int multiByteToWideChar(unsigned codePage, unsigned flags, const char* source, int sourceLength,
                        char16_t* target, int targetCapacity) {
    const auto page = resolve(codePage);
    if (!page || !flagsAllowed(*page, flags, false)) return 0;
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetCapacity < 0) return 0;
    if (targetCapacity > 0 && target == nullptr) return 0;
    const size_t length =
        sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    const std::u16string units = decode(*page, std::string_view(source, length));
    const auto needed = static_cast<int>(units.size());
    if (needed == 0 || targetCapacity == 0) return needed;
    if (targetCapacity < needed) return 0;
    std::copy(units.begin(), units.end(), target);
    return needed;
}

int wideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* source, int sourceLength,
                        char* target, int targetCapacity) {
    const auto page = resolve(codePage);
    if (!page || !flagsAllowed(*page, flags, true)) return 0;
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetCapacity < 0) return 0;
    if (targetCapacity > 0 && target == nullptr) return 0;
    const size_t length = sourceLength == -1 ? std::char_traits<char16_t>::length(source) + 1
                                             : static_cast<size_t>(sourceLength);
    const std::string bytes = encode(*page, flags, std::u16string_view(source, length));
    const auto needed = static_cast<int>(bytes.size());
    if (needed == 0 || targetCapacity == 0) return needed;
    if (targetCapacity < needed) return 0;
    std::copy(bytes.begin(), bytes.end(), target);
    return needed;
}

std::u16string toUtf16(std::string_view bytes, unsigned codePage) {
    const auto page = resolve(codePage);
    return page ? decode(*page, bytes) : std::u16string{};
}

std::string fromUtf16(std::u16string_view units, unsigned codePage) {
    const auto page = resolve(codePage);
    return page ? encode(*page, 0, units) : std::string{};
}

std::u16string gbkToUtf16(const Text& text) { return decode(kCodePageGbk, text.view()); }

Text utf16ToGbk(std::u16string_view units) {
    return Text::fromGbkBytes(encode(kCodePageGbk, 0, units));
}

std::string gbkToUtf8(const Text& text) {
    return encode(kCodePageUtf8, 0, decode(kCodePageGbk, text.view()));
}

Text utf8ToGbk(std::string_view utf8) {
    return Text::fromGbkBytes(encode(kCodePageGbk, 0, decode(kCodePageUtf8, utf8)));
}

}  // namespace platform
