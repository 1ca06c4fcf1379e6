#include "browser/listing/url_encode.h"

#include "platform/codepage.h"

#include <string>
#include <string_view>

namespace listing {
namespace {

bool isAlphanumeric(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

template <class Keep>
Text percentEncode(std::string_view bytes, Keep keep) {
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
    return Text::fromGbkBytes(out);  // ASCII only
}

// The UTF-8 of a text, which ends at its first NUL.
std::string utf8Of(const Text& text) {
    const std::string_view bytes = text.view();
    return platform::gbkToUtf8(Text::fromGbkBytes(std::string(bytes.substr(0, bytes.find('\0')))));
}

}  // namespace

Text urlEncode(const Text& text, UrlEncoding encoding) {
    const std::string bytes = encoding.asUtf8 ? utf8Of(text) : text.bytes();
    return percentEncode(bytes, [keep = encoding.keepSafeCharacters](unsigned char b) {
        return keep && (isAlphanumeric(b) || b == '-' || b == '.');
    });
}

Text queryValueEncode(const Text& text) {
    return percentEncode(text.view(), [](unsigned char b) {
        return isAlphanumeric(b) || b == '-' || b == '.' || b == '_' || b == '~';
    });
}

}  // namespace listing
