#include "platform/codepage.h"

#include "platform/ascii_run.h"
#include "platform/gbk_table.h"
#include "platform/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// Non-spacing marks start at U+0300: most characters are passed over by the
// first tests, and the rest of the Basic Multilingual Plane by a bitmap made
// once.
bool isMark(UChar32 c) {
    static const std::vector<bool> marks = [] {
        std::vector<bool> bits(0x10000);
        for (UChar32 m = 0x300; m < 0x10000; ++m) bits[m] = u_charType(m) == U_NON_SPACING_MARK;
        return bits;
    }();
    // Nor are there any among the Chinese characters.
    if (c < 0x300 || (c >= 0x3400 && c < 0xA000)) return false;
    return c < 0x10000 ? marks[static_cast<size_t>(c)] : u_charType(c) == U_NON_SPACING_MARK;
}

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

// A run of bytes of 0x80 and above straight to GBK, character by character.
// False, with out as it was, where the run holds a malformed sequence or,
// composing, a character that may be a non-spacing mark: such a run takes
// the long way, through UTF-16.
bool appendRunAsGbk(std::string_view run, bool compose, std::string& out) {
    const gbk::Tables& tables = gbk::Tables::instance();
    const size_t before = out.size();
    for (size_t at = 0; at < run.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(run, at);
        if (sequence.length == 0 ||
            (compose &&
             (sequence.character > 0xFFFF || isMark(static_cast<UChar32>(sequence.character))))) {
            out.resize(before);
            return false;
        }
        at += sequence.length;
        const uint16_t code = sequence.character > 0xFFFF
                                  ? 0
                                  : tables.codeOf(static_cast<char16_t>(sequence.character));
        if (code == 0) {
            out.push_back('?');
        } else if (code < 0x100) {
            out.push_back(static_cast<char>(code));
        } else {
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return true;
}

// UTF-8 to GBK as decoding to UTF-16 and encoding that (composing marks or
// not) gives, without the UTF-16 text between: runs of ASCII are copied, and
// an ASCII byte never belongs to a malformed sequence nor is a mark, so the
// runs between them convert apart. A run that starts with a mark takes the
// character before it along, the base the mark may compose with.
std::string utf8ToGbkBytes(std::string_view utf8, bool compose) {
    std::string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    size_t at = 0;
    while (at < n) {
        const size_t runStart = endOfAscii(utf8, at);
        out.append(utf8.substr(at, runStart - at));
        size_t runEnd = runStart;
        while (runEnd < n && static_cast<unsigned char>(utf8[runEnd]) >= 0x80) ++runEnd;
        const std::string_view run = utf8.substr(runStart, runEnd - runStart);
        if (!run.empty() && !appendRunAsGbk(run, compose, out)) {
            const size_t from = runStart > at ? runStart - 1 : runStart;
            out.resize(out.size() - (runStart - from));
            out += encode(kCodePageGbk, compose ? kCompositeCheck : 0u,
                          decode(kCodePageUtf8, utf8.substr(from, runEnd - from)));
        }
        at = runEnd;
    }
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

Text utf8ToGbk(std::string_view utf8) { return Text::fromGbkBytes(utf8ToGbkBytes(utf8, false)); }

Text utf8ToGbkComposed(std::string_view utf8) {
    return Text::fromGbkBytes(utf8ToGbkBytes(utf8, true));
}

}  // namespace platform
