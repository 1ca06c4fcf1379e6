// The listing jobs: each fetches one listing page, caches it and parses it
// off the UI thread, under the session's listing lock, and hands its result
// to the UI thread as a value, which shows it there.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/listing/listing_window.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace listing {

inline constexpr int32_t kSearchSource = 10;

// The nine category listings (values 1 to 9, in the order of their buttons)
// with the code of each in the site's addresses.
inline constexpr std::array<const char*, 9> kCategoryCodes = {"0_", "1_", "99_", "22_", "2_",
                                                              "3_", "5_", "6_",  "7_"};

[[nodiscard]] inline bool isListingSource(int32_t source) {
    return source >= 1 && source <= kSearchSource;
}

// A listing asked for: its source, the session's generation when it was
// started, and for the search the keyword box's text, read on the UI thread
// as the listing is started.
struct ListingRequest {
    int32_t source = 0;
    uint64_t generation = 0;
    Text keyword;
};

// What a listing job hands to the UI thread once. Rows are none when the
// pattern could not run; then the message tells the user so.
struct ListingResult {
    uint64_t generation = 0;
    std::optional<std::vector<SongRow>> rows;
    ListingOutcome outcome = ListingOutcome::unreachable;
    Text message;
};

// The request of a listing source (1 to 10) for the given generation; the
// search reads the keyword box. On the UI thread.
[[nodiscard]] ListingRequest listingRequest(ListingWindow& window, int32_t source,
                                            uint64_t generation);

// The job: takes the listing lock, reads the session's page, fetches the page
// of the request, writes it to the cache file and parses the page fetched
// (also when the file cannot be written).
// A job that a later click has superseded gives its fetch up at once and
// parses nothing. Off the UI thread; touches no window.
[[nodiscard]] ListingResult runListing(ListingSession& session, const ListingRequest& request);

// The result of a page's rows (none: the pattern could not run): what the
// list shows with them, and the message, if any. `pageEmpty` for no bytes,
// `pageTooLarge` for a page the fetch refused for its size.
[[nodiscard]] ListingResult listingResult(uint64_t generation,
                                          std::optional<std::vector<SongRow>> rows, bool pageEmpty,
                                          bool pageTooLarge);

// Shows a job's result, on the UI thread: nothing when a later click has
// superseded it; else the loading notice and the busy state around the rows
// (or the error box, while no lock is held) and what the list tells.
void applyListing(ListingSession& session, ListingWindow& window, const ListingResult& result);

// The rows of a result into the list in one go, or its message; the number
// of rows. Part of applyListing.
int fillList(const ListingResult& result, ListingWindow& window, SongList& list);

// A click that asks for a listing, or empties the list, supersedes every
// listing asked for before it, and the list has nothing to tell until a new
// one is started. The click handlers call this first.
void supersedeListings(ListingSession& session, ListingWindow& window);

// Starts the job of a listing source (1 to 10) on a thread of the session,
// for the session's current generation, and returns at once; its result is
// posted to the window's UI thread. The empty list says that its listing is
// on its way. A source outside 1 to 10 starts nothing.
void startListingWorker(ListingSession& session, ListingWindow& window, int32_t source);

}  // namespace listing
