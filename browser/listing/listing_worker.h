// The listing workers: each fetches one listing page, caches it, decodes and
// parses it, and fills the song list, under listingLock.
#pragma once

#include "browser/listing/listing_window.h"
#include "platform/text.h"

#include <array>
#include <cstdint>

namespace listing {

inline constexpr int32_t kSearchSource = 10;

struct ListingSource {
    int32_t value;         // the value of currentCategory
    const char* button;    // the form name of its button
    const char* caption;   // the button's caption
    const char* categoryCode;  // empty for the search
};

// The nine categories (values 1 to 9) and the search (10), in value order.
extern const std::array<ListingSource, 10> listingSources;

// The URL of a category page or a search page from the shared URL texts.
[[nodiscard]] platform::Text categoryPageUrl(const platform::Text& categoryCode, int32_t page);
[[nodiscard]] platform::Text searchPageUrl(int32_t page, const platform::Text& keyword);

// The worker bodies; each runs on a thread of its own to its end.
void categoryWorker(ListingWindow& window, const platform::Text& categoryCode);
void searchWorker(ListingWindow& window);

// Matches the listing pattern over the page text and writes one row per match
// into the song list: name, singer, duration, play count, id. Returns the
// number of matches, or 0 when the pattern cannot be compiled (after the
// error message).
int parseAndFillList(const platform::Text& pageText, ListingWindow& window);

// The same with another pattern, for the rows of a page of another markup.
int fillListWithPattern(const platform::Text& pattern, const platform::Text& pageText,
                        ListingWindow& window);

}  // namespace listing
