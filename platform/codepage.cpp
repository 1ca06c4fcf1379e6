#include "platform/codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace platform {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU converters keep state and are not to be shared between threads: each
// thread opens its own GBK converter once.
UConverter* gbkConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr opened(ucnv_open("windows-936-2000", &status));
        if (U_FAILURE(status)) return ConverterPtr{};
        ucnv_setSubstChars(opened.get(), "?", 1, &status);
        return opened;
    }();
    if (converter) ucnv_reset(converter.get());
    return converter.get();
}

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
        int32_t needed = 0;
        u_strFromUTF8WithSub(nullptr, 0, &needed, bytes.data(), static_cast<int32_t>(bytes.size()),
                             kReplacementCharacter, nullptr, &status);
        status = U_ZERO_ERROR;
        out.resize(static_cast<size_t>(needed));
        u_strFromUTF8WithSub(out.data(), needed, &needed, bytes.data(),
                             static_cast<int32_t>(bytes.size()), kReplacementCharacter, nullptr,
                             &status);
    } else {
        UConverter* converter = gbkConverter();
        if (converter == nullptr) return out;
        // GBK never needs more UTF-16 units than it has bytes.
        out.resize(bytes.size());
        int32_t written = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING
                       ? static_cast<size_t>(written)
                       : 0);
    }
    return out;
}

bool gbkHasCharacter(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr strict(ucnv_open("windows-936-2000", &status));
    if (U_FAILURE(status)) return false;
    ucnv_setFromUCallBack(strict.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    UChar units[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    char bytes[8];
    ucnv_fromUChars(strict.get(), bytes, sizeof bytes, units, length, &status);
    return U_SUCCESS(status);
}

// A base character followed by non-spacing marks becomes the precomposed
// character where one exists and GBK holds it; the rest stay apart.
std::u16string composeForGbk(std::u16string_view units) {
    auto isMark = [](UChar32 c) { return u_charType(c) == U_NON_SPACING_MARK; };
    bool anyMark = false;
    for (size_t i = 0; i < units.size() && !anyMark; ++i) anyMark = isMark(units[i]);
    if (!anyMark) return std::u16string(units);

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
            if (composite < 0 || !gbkHasCharacter(composite)) break;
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
        int32_t needed = 0;
        u_strToUTF8WithSub(nullptr, 0, &needed, units.data(), static_cast<int32_t>(units.size()),
                           kReplacementCharacter, nullptr, &status);
        status = U_ZERO_ERROR;
        out.resize(static_cast<size_t>(needed));
        u_strToUTF8WithSub(out.data(), needed, &needed, units.data(),
                           static_cast<int32_t>(units.size()), kReplacementCharacter, nullptr,
                           &status);
        return out;
    }
    std::u16string composed;
    if (flags & kCompositeCheck) {
        composed = composeForGbk(units);
        units = composed;
    }
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return out;
    // Each UTF-16 unit gives at most two GBK bytes ("?" for an unpaired one).
    out.resize(units.size() * 2);
    int32_t written = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                      units.data(), static_cast<int32_t>(units.size()), &status);
    out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING
                   ? static_cast<size_t>(written)
                   : 0);
    return out;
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
    if (units.empty()) return 0;
    const auto needed = static_cast<int>(units.size());
    if (targetCapacity == 0) return needed;
    if (targetCapacity < needed) return 0;
    std::copy(units.begin(), units.end(), target);
    return needed;
}

int wideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* source,
                        int sourceLength, char* target, int targetCapacity) {
    const auto page = resolve(codePage);
    if (!page || !flagsAllowed(*page, flags, true)) return 0;
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetCapacity < 0) return 0;
    if (targetCapacity > 0 && target == nullptr) return 0;
    const size_t length = sourceLength == -1 ? std::char_traits<char16_t>::length(source) + 1
                                             : static_cast<size_t>(sourceLength);
    const std::string bytes = encode(*page, flags, std::u16string_view(source, length));
    if (bytes.empty()) return 0;
    const auto needed = static_cast<int>(bytes.size());
    if (targetCapacity == 0) return needed;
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

std::string gbkToUtf8(std::string_view gbk) {
    return encode(kCodePageUtf8, 0, decode(kCodePageGbk, gbk));
}

std::string utf8ToGbk(std::string_view utf8) {
    return encode(kCodePageGbk, 0, decode(kCodePageUtf8, utf8));
}

}  // namespace platform
