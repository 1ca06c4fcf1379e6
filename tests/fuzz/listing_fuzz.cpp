// The listing parse with the real listing pattern over any page: every group
// that it lists is text of the decoded page, and the parse of the page's
// bytes gives the very rows that the way through the decoded page gives.
#include "browser/listing/listing_parse.h"
#include "browser/listing/listing_pattern.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::Bytes page(reinterpret_cast<const char*>(data), size);
    const platform::Text text = listing::utf8ToGbkText(page);
    const platform::Text pattern = platform::Text::fromGbkBytes(listing::listingPattern);
    listing::RegexMatcher matcher;
    if (!matcher.compile(pattern, text, {.caseSensitive = true, .multiline = true, .global = true}))
        std::abort();  // the listing pattern is always valid
    for (int i = 1; i <= matcher.matchCount(); ++i) {
        for (int group = 1; group <= 7; ++group) {
            int position = 0;
            const platform::Text cell = matcher.subMatchText(i, group, &position);
            if (!cell.empty() && (position < 0 || text.find(cell) == platform::Text::npos))
                std::abort();
        }
    }
    const auto oracle = listing::rowsOfPageText(pattern, text);
    const auto rows = listing::rowsOfPage(page);
    if (!oracle || !rows || *rows != *oracle) std::abort();
    return 0;
}
