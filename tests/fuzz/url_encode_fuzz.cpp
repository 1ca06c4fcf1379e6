// URL encoding: only unreserved bytes and escapes come out, and decoding the
// escapes gives back the bytes that went in.
#include "browser/listing/url_encode.h"
#include "platform/codepage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Encodes arbitrary GBK bytes with urlEncode and queryValueEncode, then undoes the escapes with a
// decoder of its own and compares bytes. The first input byte chooses the options, the rest is the
// text. The decoder copies what is not an escape, so unreserved has to vet the characters
// separately.
std::string decoded(const platform::Text& encoded) {
    std::string out;
    const std::string& s = encoded.bytes();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size()) std::abort();  // an escape has two digits
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

bool unreserved(char c) {
    // The percent sign passes because it opens an escape; decoded checks that two characters
    // follow.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '%';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const platform::Text text = platform::Text::fromGbkBytes(
        std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const bool keep = data[0] & 1;
    const bool toUtf8 = data[0] & 2;
    const platform::Text encoded =
        listing::urlEncode(text, {.keepSafeCharacters = keep, .asUtf8 = toUtf8});
    for (const char c : encoded)
        if (!unreserved(c)) std::abort();
    // As UTF-8, the text up to its first NUL, through UTF-16.
    const std::string upToNul = text.bytes().substr(0, text.bytes().find('\0'));
    // Only the UTF-8 way stops at a NUL; otherwise the whole text must come back.
    const std::string source =
        toUtf8 ? platform::fromUtf16(platform::toUtf16(upToNul, platform::kCodePageGbk),
                                     platform::kCodePageUtf8)
               : text.bytes();
    if (decoded(encoded) != source) std::abort();
    // With no character kept, a byte becomes three: "A" gives "%41", so 5 bytes give 15.
    if (!keep && encoded.size() != source.size() * 3) std::abort();
    const platform::Text value = listing::queryValueEncode(text);
    for (const char c : value)
        if (!unreserved(c)) std::abort();
    if (decoded(value) != text.bytes()) std::abort();
    return 0;
}
