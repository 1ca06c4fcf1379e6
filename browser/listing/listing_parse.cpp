#include "browser/listing/listing_parse.h"

#include "browser/listing/listing_pattern.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"
#include "platform/codepage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace listing {
namespace {

// The group that fills each of a row's cells, in the cells' order.
constexpr std::array<int, kSongColumns> kCellGroups = [] {
    std::array<int, kSongColumns> groups{};
    groups[kNameColumn - 1] = kNameGroup;
    groups[kSingerColumn - 1] = kSingerGroup;
    groups[kDurationColumn - 1] = kDurationGroup;
    groups[kPlayCountColumn - 1] = kPlayCountGroup;
    groups[kIdColumn - 1] = kSwitchIdGroup;
    return groups;
}();

constexpr size_t kUnset = static_cast<size_t>(-1);
struct Span {
    size_t start = kUnset;
    size_t end = kUnset;
};
using Spans = std::array<Span, kPatternGroups + 1>;

// Matching the page's bytes finds what matching its decoded text finds: the
// pattern's literals are ASCII, and every character that is not ASCII
// decodes to one character that is not ASCII either (or to "?", which the
// pattern holds only as a quantifier), so the literals meet the same
// characters and every "." the same number of lines. The one exception is a
// combining mark (U+0300 to U+036F, lead byte CC or CD) right after an ASCII
// character: decoding may compose the two into one character, which no
// longer matches that literal. Such a page takes the decoded way.
bool decodingMayComposeAscii(std::string_view page) {
    for (const int lead : {0xCC, 0xCD}) {
        for (const char* at = static_cast<const char*>(std::memchr(page.data(), lead, page.size()));
             at != nullptr;
             at = static_cast<const char*>(std::memchr(
                 at + 1, lead, page.size() - static_cast<size_t>(at + 1 - page.data())))) {
            if (at > page.data() && static_cast<unsigned char>(at[-1]) < 0x80) return true;
        }
    }
    return false;
}

// The listing pattern compiled once for the process, for bytes: PCRE2 with
// JIT, which finds a page's matches quickest, and RE2, linear in the page,
// for the searches that PCRE2 gives up on (a hostile page). Both are only
// read while matching, so every thread shares them.
struct Programs {
    pcre2_code* pcre = nullptr;
    std::unique_ptr<const re2::RE2> re2;
};

const Programs& programs() {
    static const Programs shared = [] {
        Programs p;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_LF);  // "." matches all but "\n"
        int error = 0;
        PCRE2_SIZE offset = 0;
        p.pcre = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(listingPattern), PCRE2_ZERO_TERMINATED,
                               0, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (p.pcre != nullptr) (void)pcre2_jit_compile(p.pcre, PCRE2_JIT_COMPLETE);
        re2::RE2::Options options;
        options.set_encoding(re2::RE2::Options::EncodingLatin1);
        options.set_log_errors(false);
        options.set_max_mem(64 << 20);
        p.re2 = std::make_unique<const re2::RE2>(listingPattern, options);
        return p;
    }();
    return shared;
}

// One page's searches. PCRE2 looks first, within a small match limit; RE2
// takes each search it gives up on, and after a few, all of them.
class PageSearch {
public:
    static constexpr uint32_t kMatchLimit = 100'000;
    static constexpr int kGiveUps = 3;

    explicit PageSearch(std::string_view page) : page_(page), programs_(programs()) {
        if (programs_.pcre != nullptr) {
            data_ = pcre2_match_data_create_from_pattern(programs_.pcre, nullptr);
            context_ = pcre2_match_context_create(nullptr);
            pcre2_set_match_limit(context_, kMatchLimit);
        }
    }
    ~PageSearch() {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(data_);
    }
    PageSearch(const PageSearch&) = delete;
    PageSearch& operator=(const PageSearch&) = delete;

    // The leftmost match at or after start; false when there is none.
    bool next(size_t start, Spans& spans) {
        if (givenUp_ < kGiveUps && data_ != nullptr) {
            const int rc = pcre2_match(programs_.pcre, reinterpret_cast<PCRE2_SPTR>(page_.data()),
                                       page_.size(), start, 0, data_, context_);
            if (rc == PCRE2_ERROR_NOMATCH) return false;
            if (rc > 0) {
                const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data_);
                for (size_t i = 0; i < spans.size(); ++i)
                    spans[i] = i < static_cast<size_t>(rc) && vector[2 * i] != PCRE2_UNSET
                                   ? Span{vector[2 * i], vector[2 * i + 1]}
                                   : Span{};
                return true;
            }
            ++givenUp_;  // its match limit, or its stack
        }
        std::array<re2::StringPiece, kPatternGroups + 1> groups;
        if (!programs_.re2->Match(re2::StringPiece(page_.data(), page_.size()), start, page_.size(),
                                  re2::RE2::UNANCHORED, groups.data(),
                                  static_cast<int>(groups.size())))
            return false;
        for (size_t i = 0; i < spans.size(); ++i) {
            const re2::StringPiece& group = groups[i];
            spans[i] = group.data() == nullptr
                           ? Span{}
                           : Span{static_cast<size_t>(group.data() - page_.data()),
                                  static_cast<size_t>(group.data() - page_.data()) + group.size()};
        }
        return true;
    }

private:
    std::string_view page_;
    const Programs& programs_;
    pcre2_match_data* data_ = nullptr;
    pcre2_match_context* context_ = nullptr;
    int givenUp_ = 0;
};

}  // namespace

std::optional<std::vector<SongRow>> rowsOfPage(std::string_view page) {
    // The decoded text ends at the page's first NUL.
    page = page.substr(0, page.find('\0'));
    if (decodingMayComposeAscii(page) || !programs().re2->ok())
        return rowsOfPageText(Text::fromGbkBytes(listingPattern), utf8ToGbkText(Bytes(page)));
    std::vector<SongRow> rows;
    PageSearch search(page);
    Spans spans;
    for (size_t start = 0; start <= page.size() && search.next(start, spans);) {
        SongRow& row = rows.emplace_back();
        for (size_t cell = 0; cell < row.size(); ++cell) {
            const Span& group = spans[static_cast<size_t>(kCellGroups[cell])];
            if (group.start != kUnset)
                row[cell] =
                    platform::utf8ToGbkComposed(page.substr(group.start, group.end - group.start));
        }
        // The pattern never matches the empty text.
        start = std::max(spans[0].end, spans[0].start + 1);
    }
    return rows;
}

std::optional<std::vector<SongRow>> rowsOfPageText(const Text& pattern, Text pageText) {
    RegexMatcher matcher;
    if (!matcher.compile(pattern, std::move(pageText),
                         {.caseSensitive = true, .multiline = true, .global = true}))
        return std::nullopt;
    const int count = matcher.matchCount();
    std::vector<SongRow> rows(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        SongRow& row = rows[static_cast<size_t>(i - 1)];
        for (size_t cell = 0; cell < row.size(); ++cell)
            row[cell] = matcher.subMatchText(i, kCellGroups[cell]);
    }
    return rows;
}

}  // namespace listing
