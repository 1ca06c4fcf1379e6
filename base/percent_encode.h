// Percent-encoding: every byte that is not kept becomes "%" and two
// upper-case hex digits. Header-only, for addresses, headers and records.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace base {

// RFC 3986's unreserved characters: ASCII letters, digits, "-", ".", "_", "~".
inline bool isUnreserved(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

// `keep(b)` says which bytes stay as they are.
template <class Keep>
requires std::predicate<Keep, unsigned char> std::string percentEncoded(std::string_view bytes,
                                                                        Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (keep(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

// The unreserved characters kept, and those of `alsoKept`.
inline std::string percentEncoded(std::string_view bytes, std::string_view alsoKept = {}) {
    return percentEncoded(bytes, [alsoKept](unsigned char b) {
        return isUnreserved(b) || alsoKept.find(static_cast<char>(b)) != std::string_view::npos;
    });
}

}  // namespace base
