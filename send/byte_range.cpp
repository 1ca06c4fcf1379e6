/*
 * Turns request headers into the status, offset and length of an answer, by string and integer
 * work alone. answerFile settles the tag headers and lets answerRange read the range against the
 * size; a range that is refused comes back as the default answer, the whole file. Bounds are
 * inclusive in RangeAnswer and become an offset and a length in FileAnswer.
 */
#include "send/byte_range.h"

#include <charconv>
#include <optional>

namespace sending {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Digits only: no sign, no space, no overflow.
std::optional<uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "12x" parses as 12 but stops before the x.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeAnswer answerRange(std::string_view header, uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    header = trimmed(header);
    if (header.size() < kUnit.size()) return {};
    for (size_t i = 0; i < kUnit.size(); ++i) {
        const char c = header[i];
        // The unit matches in either case, so "Bytes=0-1" is taken too.
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kUnit[i]) return {};
    }
    const std::string_view bounds = trimmed(header.substr(kUnit.size()));
    if (bounds.find(',') != std::string_view::npos) return {};
    const size_t dash = bounds.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view from = trimmed(bounds.substr(0, dash));
    const std::string_view to = trimmed(bounds.substr(dash + 1));
    // A suffix counts from the end: of 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to
    // the size, giving 0 to 999.
    if (from.empty()) {
        const auto suffix = number(to);
        if (!suffix) return {};
        if (*suffix == 0 || size == 0) return {RangeKind::unsatisfiable, 0, 0};
        const uint64_t length = *suffix < size ? *suffix : size;
        return {RangeKind::part, size - length, size - 1};
    }
    const auto first = number(from);
    if (!first) return {};
    // Stands for an open end, which the last line cuts to size - 1.
    uint64_t last = UINT64_MAX;
    if (!to.empty()) {
        const auto given = number(to);
        if (!given || *given < *first) return {};
        last = *given;
    }
    // An empty file always ends here, so size - 1 below cannot wrap.
    if (*first >= size) return {RangeKind::unsatisfiable, 0, 0};
    return {RangeKind::part, *first, last < size ? last : size - 1};
}

}  // namespace sending

namespace sending {

FileAnswer answerFile(std::string_view range, std::string_view ifRange,
                      std::string_view ifNoneMatch, uint64_t size, std::string_view etag) {
    if (!ifNoneMatch.empty() && ifNoneMatch == etag) return {304, 0, 0, {}};
    RangeAnswer asked = answerRange(range, size);
    // Dropped whatever its kind, so a stale tag with a range past the end gets 200, not 416.
    if (!ifRange.empty() && ifRange != etag) asked = RangeAnswer{};
    switch (asked.kind) {
        case RangeKind::unsatisfiable:
            return {416, 0, 0, "bytes */" + std::to_string(size)};
        case RangeKind::part:
            // Both ends count: 0 to 499 is 500 bytes.
            return {206, asked.first, asked.last - asked.first + 1,
                    "bytes " + std::to_string(asked.first) + "-" + std::to_string(asked.last) +
                        "/" + std::to_string(size)};
        case RangeKind::whole:
            break;
    }
    return {200, 0, size, {}};
}

}  // namespace sending
