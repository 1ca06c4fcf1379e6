// The listing workers: each fetches one listing page, caches it, decodes and
// parses it, and fills the song list, under the session's listing lock.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/listing/listing_window.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace listing {

inline constexpr int32_t kSearchSource = 10;

// The nine category listings (values 1 to 9, in the order of their buttons)
// with the code of each in the site's addresses.
inline constexpr std::array<const char*, 9> kCategoryCodes = {"0_", "1_", "99_", "22_", "2_",
                                                              "3_", "5_", "6_",  "7_"};

[[nodiscard]] inline bool isListingSource(int32_t source) {
    return source >= 1 && source <= kSearchSource;
}

// The worker bodies; each runs on a thread of its own to its end. generation
// is the session's generation when the worker was started: once a later click
// has moved it on, the worker no longer writes into the window.
void categoryWorker(ListingSession& session, ListingWindow& window, const Text& categoryCode,
                    uint64_t generation);
void searchWorker(ListingSession& session, ListingWindow& window, uint64_t generation);

// A click that asks for a listing, or empties the list, supersedes every
// listing asked for before it, and the list has nothing to tell until a new
// one is started. The click handlers call this first.
void supersedeListings(ListingSession& session, ListingWindow& window);

// Starts the worker of a listing source (1 to 10) on a new thread, for the
// session's current generation, and returns at once; the thread is not kept.
// The empty list says that its listing is on its way. A source outside 1 to
// 10 starts nothing.
void startListingWorker(ListingSession& session, ListingWindow& window, int32_t source);

// Matches the listing pattern over the page text and writes one row per match
// into the song list: name, singer, duration, play count, id. Returns the
// number of matches, or 0 when the pattern cannot be compiled (after the
// error message).
// The page text is taken, not copied: a page can be megabytes.
int parseAndFillList(Text pageText, ListingWindow& window, SongList& list);

// The same with another pattern, for the rows of a page of another markup.
int fillListWithPattern(const Text& pattern, Text pageText, ListingWindow& window, SongList& list);

// The same rows as parseAndFillList(utf8ToGbkText(page), ...) writes, from the
// fetched page (UTF-8) as it came: only the cells are decoded.
int fillListFromPage(std::string_view page, ListingWindow& window, SongList& list);

}  // namespace listing
