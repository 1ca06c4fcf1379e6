// The one rule for a file name that the program makes or takes from the
// user (a ringtone's, a renamed row's): the name in the file system's own
// bytes (UTF-8) up to its first NUL, with every character that no file name
// of the program holds replaced by "_": the control characters 0x01 to 0x1F,
// \ / : * ? " < > |, and each byte that begins no well-formed UTF-8
// character. Every other character stays as it is. Whether a name may be
// hidden or empty is the caller's to say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

namespace detail {

// The length of the well-formed UTF-8 character at `at`, 0 when none begins
// there (an ill-formed, cut-off, overlong or surrogate sequence).
inline size_t utf8Length(std::string_view s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace detail

inline std::string safeFileName(std::string_view utf8Name) {
    const std::string_view name = utf8Name.substr(0, utf8Name.find('\0'));
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const size_t length = detail::utf8Length(name, at);
        const char c = name[at];
        const bool forbidden =
            length == 0 ||
            (length == 1 && (static_cast<unsigned char>(c) < 0x20 ||
                             std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos));
        if (forbidden)
            out += '_';
        else
            out.append(name.substr(at, length));
        at += length == 0 ? 1 : length;
    }
    return out;
}

}  // namespace base
