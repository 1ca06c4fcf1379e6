// The navigation of the song list: the category buttons, the page buttons and
// the search, over the session's page and source. The window forwards the
// clicks here and shows what these ask of it. Called on the UI thread.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/listing/listing_window.h"

#include <cstdint>

namespace listing {

inline constexpr int kPreviousPagePauseMs = 200;

// A category button (source 1 to 9): its first page.
void onCategoryClicked(ListingSession& session, ListingWindow& window, int32_t source);
// The next page of the source last asked for.
void onNextPageClicked(ListingSession& session, ListingWindow& window);
// The page before it; the previous-page button goes off on the way to page 1.
// The list is emptied and the listing started after a pause, through the
// window's timer.
void onPreviousPageClicked(ListingSession& session, ListingWindow& window);
// The search for the keyword box's text, from its first page; an empty box
// asks for a keyword instead.
void onSearchClicked(ListingSession& session, ListingWindow& window);

}  // namespace listing
