/*
 * Turns header lines into the facts by which an answer is judged. Answer::addLine takes one line
 * at a time: a status line resets the object, the headers of interest are stored as text, and an
 * empty line either completes the answer or leaves it waiting for the next status line. Once
 * complete, it ignores further lines, such as trailers. The parsers return nothing for text they
 * cannot read, so a malformed value is not mistaken for zero.
 */
#include "engine/answer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace engine {
namespace {

std::string_view trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char, which a header byte above 0x7f
    // can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<uint64_t> parseSize(std::string_view value) {
    value = trimmed(value);
    if (value.empty() || value.size() > 19) return std::nullopt;  // 19 digits stay under 2^64
    uint64_t size = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + static_cast<uint64_t>(c - '0');
    }
    return size;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
    value = trimmed(value);
    if (value.size() < 6 || !sameName(value.substr(0, 6), "bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const size_t dash = value.find('-');
    const size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    // For "bytes 0-499/1234" the rest is "0-499/1234", with the dash at 1 and the slash at 5: the
    // three parts give 0, 499 and 1234.
    const auto first = parseSize(value.substr(0, dash));
    const auto last = parseSize(value.substr(dash + 1, slash - dash - 1));
    const auto total = parseSize(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value) {
    value = trimmed(value);
    if (const auto seconds = parseSize(value)) {
        // Capped at a year before the cast, since a 19-digit count can exceed what a signed long
        // long holds.
        if (*seconds > 365ull * 24 * 3600) return std::chrono::seconds(365ll * 24 * 3600);
        return std::chrono::seconds(static_cast<long long>(*seconds));
    }
    const std::string date(value);
    const time_t when = curl_getdate(date.c_str(), nullptr);
    if (when < 0) return std::nullopt;
    const time_t now = std::time(nullptr);
    // A date already past means no wait, not a negative one.
    return std::chrono::seconds(when > now ? when - now : 0);
}

bool Answer::addLine(std::string_view line) {
    if (complete_) return true;
    const std::string_view content = trimmed(line);
    if (content.size() >= 5 && sameName(content.substr(0, 5), "HTTP/")) {
        // A new answer: what came before was a redirect or an interim one.
        *this = Answer();
        const size_t space = content.find(' ');
        if (space != std::string_view::npos) {
            // "HTTP/1.1 206 Partial Content" gives 206; three characters that are not a number
            // leave the status 0.
            const auto code = parseSize(content.substr(space + 1, 3));
            status_ = code ? static_cast<long>(*code) : 0;
        }
        return false;
    }
    if (content.empty()) {
        // The end of a header block: final unless it is an interim answer or a
        // redirect that is followed.
        if ((status_ >= 100 && status_ < 200) || redirect_) {
            redirect_ = false;
            return false;
        }
        complete_ = true;
        return true;
    }
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trimmed(content.substr(0, colon));
    const std::string_view value = trimmed(content.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
        // Each length is kept, so that conflictingLengths can compare them; for the other headers
        // the last value wins.
        lengths_.emplace_back(value);
    } else if (sameName(name, "Content-Range")) {
        contentRange_ = std::string(value);
    } else if (sameName(name, "ETag")) {
        etag_ = std::string(value);
    } else if (sameName(name, "Last-Modified")) {
        lastModified_ = std::string(value);
    } else if (sameName(name, "Retry-After")) {
        retryAfter_ = std::string(value);
    } else if (sameName(name, "Location") && status_ >= 300 && status_ < 400) {
        // Only a 3xx status makes Location a redirect. With a 201, say, the answer still completes
        // at its empty line.
        redirect_ = true;
    }
    return false;
}

bool Answer::conflictingLengths() const {
    // The lengths are compared as text, so "10" and "010" conflict. With no lengths the test is
    // never run, and front() is not called on an empty list.
    return std::any_of(lengths_.begin(), lengths_.end(),
                       [&](const std::string& length) { return length != lengths_.front(); });
}

std::optional<uint64_t> Answer::contentLength() const {
    if (lengths_.empty() || conflictingLengths()) return std::nullopt;
    return parseSize(lengths_.front());
}

// The word before the first space names the kind of validator. Scheduler::open cuts it off and
// sends the rest as If-Range, so the value itself may contain spaces, as a date does.
std::string Answer::validator() const {
    // A weak ETag ("W/...") cannot ask for a range of the same version.
    if (!etag_.empty() && etag_.rfind("W/", 0) != 0) return "etag " + etag_;
    if (!lastModified_.empty()) return "date " + lastModified_;
    return {};
}

}  // namespace engine
