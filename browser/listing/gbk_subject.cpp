#include "browser/listing/gbk_subject.h"

#include "platform/ascii_run.h"
#include "platform/codepage.h"
#include "platform/gbk_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace listing {
namespace {

// A GBK text takes at most this many bytes in UTF-8: a two-byte character
// takes three, a byte of 0x80 and above alone at most three (the euro sign).
size_t utf8Bound(std::string_view bytes) {
    size_t high = 0, at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        // One bit a byte, summed across the word by the multiplication.
        high +=
            static_cast<size_t>(((word >> 7) & 0x0101010101010101u) * 0x0101010101010101u >> 56);
    }
    for (; at < bytes.size(); ++at) high += static_cast<unsigned char>(bytes[at]) >> 7;
    return bytes.size() + 2 * high;
}

}  // namespace

GbkSubject::GbkSubject(platform::Text text) : text_(std::move(text)) {
    const platform::gbk::Tables& tables = platform::gbk::Tables::instance();
    const std::string_view bytes = text_.view().substr(0, text_.view().find('\0'));
    // Sized once for the most the text can take, so that it never grows.
    utf8_.resize(utf8Bound(bytes));
    char* const utf8 = utf8_.data();
    size_t out = 0;
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            const size_t end = platform::endOfAscii(bytes, at);
            if (runs_.empty() || runs_.back().utf8Width != 1 || runs_.back().gbkWidth != 1)
                runs_.push_back({out, at, 1, 1});
            std::memcpy(utf8 + out, bytes.data() + at, end - at);
            out += end - at;
            at = end;
            continue;
        }
        const platform::gbk::Character c = tables.characterAt(bytes, at);
        roundTrips_ = roundTrips_ && c.roundTrips;
        const char16_t u = c.unit;
        // GBK has no characters beyond the Basic Multilingual Plane, nor
        // surrogates.
        const unsigned char width = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (runs_.empty() || runs_.back().utf8Width != width || runs_.back().gbkWidth != c.length)
            runs_.push_back({out, at, width, c.length});
        char* o = utf8 + out;
        if (width == 1) {
            o[0] = static_cast<char>(u);
        } else if (width == 2) {
            o[0] = static_cast<char>(0xC0 | u >> 6);
            o[1] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            o[0] = static_cast<char>(0xE0 | u >> 12);
            o[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
            o[2] = static_cast<char>(0x80 | (u & 0x3F));
        }
        out += width;
        at += c.length;
    }
    utf8_.resize(out);
}

size_t GbkSubject::gbkOffset(size_t utf8Offset) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), utf8Offset,
                         [](size_t offset, const Run& run) { return offset < run.utf8Start; });
    if (after == runs_.begin()) return 0;
    const Run& run = *(after - 1);
    return run.gbkStart + (utf8Offset - run.utf8Start) / run.utf8Width * run.gbkWidth;
}

platform::Text GbkSubject::textAt(size_t utf8Start, size_t utf8End) const {
    const size_t from = gbkOffset(utf8Start);
    const auto found = text_.substr(from, gbkOffset(utf8End) - from);
    return roundTrips_ ? found : platform::utf16ToGbk(platform::gbkToUtf16(found));
}

size_t GbkSubject::charactersBefore(size_t utf8Offset) const {
    size_t characters = 0;
    for (size_t i = 0; i < runs_.size() && runs_[i].utf8Start < utf8Offset; ++i) {
        const size_t end = i + 1 < runs_.size() ? runs_[i + 1].utf8Start : utf8Offset;
        characters += (std::min(end, utf8Offset) - runs_[i].utf8Start) / runs_[i].utf8Width;
    }
    return characters;
}

}  // namespace listing
