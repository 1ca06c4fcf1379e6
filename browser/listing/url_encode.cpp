/*
 * Turns texts into percent-encoded ASCII for URLs, working on their GBK bytes or, when asked, on
 * their UTF-8 form.
 */
#include "browser/listing/url_encode.h"

#include "base/percent_encode.h"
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
    return Text::fromGbkBytes(base::percentEncoded(bytes, keep));  // ASCII only
}

// The UTF-8 of a text, which ends at its first NUL.
std::string utf8Of(const Text& text) {
    const std::string_view bytes = text.view();
    // Without a NUL, find gives npos and substr takes the whole text.
    return platform::gbkToUtf8(Text::fromGbkBytes(std::string(bytes.substr(0, bytes.find('\0')))));
}

}  // namespace

Text urlEncode(const Text& text, UrlEncoding encoding) {
    const std::string bytes = encoding.asUtf8 ? utf8Of(text) : text.bytes();
    // With keepSafeCharacters false no byte is kept, so "A1" becomes "%41%31"; with it true, "A1"
    // stays as it is.
    return percentEncode(bytes, [keep = encoding.keepSafeCharacters](unsigned char b) {
        return keep && (isAlphanumeric(b) || b == '-' || b == '.');
    });
}

Text queryValueEncode(const Text& text) {
    return Text::fromGbkBytes(base::percentEncoded(text.view()));
}

}  // namespace listing
