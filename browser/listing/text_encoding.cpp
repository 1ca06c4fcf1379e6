#include "browser/listing/text_encoding.h"

#include <bit>
#include <cstring>
#include <vector>

namespace listing {
namespace {

static_assert(std::endian::native == std::endian::little,
              "UTF-16 byte sets are little-endian, as the units lie in memory");

std::u16string unitsOf(const Bytes& utf16) {
    std::u16string units(utf16.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), utf16.data(), units.size() * 2);
    return units;
}

Bytes bytesOf(const std::vector<char16_t>& units) {
    return Bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// The bytes up to the first NUL.
std::string upToNul(const std::vector<char>& buffer) {
    return std::string(buffer.data(), buffer.empty() ? 0 : ::strnlen(buffer.data(), buffer.size()));
}

}  // namespace

Bytes utf8ToUtf16(const Bytes& utf8) {
    const int length = static_cast<int>(utf8.size());
    const int needed =
        platform::multiByteToWideChar(platform::kCodePageUtf8, 0, utf8.data(), length, nullptr, 0);
    std::vector<char16_t> buffer(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        (void)platform::multiByteToWideChar(platform::kCodePageUtf8, 0, utf8.data(), length,
                                            buffer.data(), needed);
    }
    return bytesOf(buffer);
}

Text utf16ToGbkText(const Bytes& utf16) {
    const std::u16string units = unitsOf(utf16);
    const int length = static_cast<int>(units.size());
    const unsigned flags = platform::kCompositeCheck;
    const int needed = platform::wideCharToMultiByte(platform::kCodePageGbk, flags, units.data(),
                                                     length, nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(needed), '\0');
    if (needed > 0) {
        (void)platform::wideCharToMultiByte(platform::kCodePageGbk, flags, units.data(), length,
                                            buffer.data(), needed);
    }
    return Text::fromGbkBytes(upToNul(buffer));
}

Bytes codePageTextToUtf16(std::string_view text, unsigned codePage) {
    // The empty text is held as no buffer at all, which the conversion calls
    // refuse; any other text is read as a C string.
    const std::string terminated(text);
    const char* source = terminated.empty() ? nullptr : terminated.c_str();
    const int needed = platform::multiByteToWideChar(codePage, 0, source, -1, nullptr, 0);
    std::vector<char16_t> buffer(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        (void)platform::multiByteToWideChar(codePage, 0, source, -1, buffer.data(), needed);
    }
    return bytesOf(buffer);
}

std::string utf16ToCodePageText(const Bytes& utf16, unsigned codePage) {
    // Read up to the first NUL unit; a byte set without one ends at its end.
    std::u16string units = unitsOf(utf16);
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    if (units.empty()) return {};
    const char16_t* source = units.c_str();
    const int needed = platform::wideCharToMultiByte(codePage, 0, source, -1, nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(needed), '\0');
    if (needed > 0) {
        (void)platform::wideCharToMultiByte(codePage, 0, source, -1, buffer.data(), needed);
    }
    return upToNul(buffer);
}

Text utf8ToGbkText(const Bytes& utf8) {
    // The GBK text would end at its first NUL, which only a NUL byte gives.
    return platform::utf8ToGbkComposed(std::string_view(utf8).substr(0, utf8.find('\0')));
}

Bytes gbkTextToUtf8Text(const Text& text) {
    return utf16ToCodePageText(codePageTextToUtf16(text.view(), platform::kCodePageGbk),
                               platform::kCodePageUtf8);
}

}  // namespace listing
