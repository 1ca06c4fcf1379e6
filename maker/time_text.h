// Times as the maker writes and reads them: "mm:ss.mmm" out; seconds
// ("12.5") or minutes and seconds ("00:20", "1:02.5") in. Only digits, one
// colon and one decimal point are taken: "0x10", "1,5", "1e3", "nan", "inf",
// signs and spaces inside are not times. Header-only, so that the window,
// which links none of the maker, reads times as the command does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace maker {

// The longest time read: far beyond any song the maker takes, and small
// enough that its frames fit any integer they are put in.
inline constexpr int64_t kLongestTimeSeconds = 99'999;

// Milliseconds as "mm:ss.mmm" (minutes grow past two digits when they must).
inline std::string timeTextOfMilliseconds(int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

// A plain decimal number of seconds, "12", "12.5", "0.125": its integer part
// and its fraction as a numerator over a power of ten. Up to nine decimals.
struct DecimalSeconds {
    int64_t whole = 0;
    int64_t fraction = 0;  // over `scale`
    int64_t scale = 1;
};

namespace detail {

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads "D[.D]" wholly; whole-part digits at most `wholeDigits`.
inline std::optional<DecimalSeconds> decimal(std::string_view text, size_t wholeDigits) {
    DecimalSeconds out;
    size_t at = 0;
    while (at < text.size() && digit(text[at])) {
        if (at >= wholeDigits) return std::nullopt;
        out.whole = out.whole * 10 + (text[at] - '0');
        ++at;
    }
    if (at == 0) return std::nullopt;
    if (at == text.size()) return out;
    if (text[at] != '.') return std::nullopt;
    ++at;
    const size_t first = at;
    while (at < text.size() && digit(text[at])) {
        if (at - first >= 9) return std::nullopt;
        out.fraction = out.fraction * 10 + (text[at] - '0');
        out.scale *= 10;
        ++at;
    }
    if (at == first || at != text.size()) return std::nullopt;
    return out;
}

}  // namespace detail

// The time a text gives, as seconds split exactly, or none when the text is
// not a time (or beyond kLongestTimeSeconds). Spaces around it are allowed.
inline std::optional<DecimalSeconds> secondsOfTimeText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        auto seconds = detail::decimal(text, 5);
        if (!seconds || seconds->whole > kLongestTimeSeconds) return std::nullopt;
        return seconds;
    }
    const std::string_view minutesText = text.substr(0, colon);
    if (minutesText.empty() || minutesText.size() > 4) return std::nullopt;
    int64_t minutes = 0;
    for (char c : minutesText) {
        if (!detail::digit(c)) return std::nullopt;
        minutes = minutes * 10 + (c - '0');
    }
    auto seconds = detail::decimal(text.substr(colon + 1), 2);
    if (!seconds || seconds->whole >= 60) return std::nullopt;
    seconds->whole += minutes * 60;
    if (seconds->whole > kLongestTimeSeconds) return std::nullopt;
    return seconds;
}

// The frame nearest to those seconds at `rate` frames a second.
inline int64_t framesOf(const DecimalSeconds& seconds, int rate) {
    return seconds.whole * rate +
           (seconds.fraction * rate * 2 + seconds.scale) / (2 * seconds.scale);
}

// The seconds as a double, for what needs no exact frame (a fade's length).
inline double secondsOf(const DecimalSeconds& seconds) {
    return double(seconds.whole) + double(seconds.fraction) / double(seconds.scale);
}

}  // namespace maker
