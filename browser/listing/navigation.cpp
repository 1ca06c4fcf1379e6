/*
 * Turns each click into a page and source change followed, where a source is set, by a new
 * listing. Superseding comes first, so the new job carries the fresh generation, and the page is
 * set before the start because the job reads it from its own thread.
 */
#include "browser/listing/navigation.h"

#include "browser/listing/listing_worker.h"

namespace listing {

void onCategoryClicked(ListingSession& session, ListingWindow& window, int32_t source) {
    supersedeListings(session, window);
    session.currentPage = 1;
    window.setPreviousPageEnabled(false);
    window.setNextPageEnabled(true);
    window.clearSongList();
    startListingWorker(session, window, source);
    session.currentCategory = source;
}

void onNextPageClicked(ListingSession& session, ListingWindow& window) {
    supersedeListings(session, window);
    ++session.currentPage;
    window.setPreviousPageEnabled(true);
    // Before any source has been requested, only the page number and button change.
    if (isListingSource(session.currentCategory)) {
        window.clearSongList();
        startListingWorker(session, window, session.currentCategory);
    }
}

void onPreviousPageClicked(ListingSession& session, ListingWindow& window) {
    supersedeListings(session, window);
    // Tested before the decrement: leaving page 2 disables the button, leaving page 3 keeps it
    // enabled.
    window.setPreviousPageEnabled(session.currentPage != 2);
    --session.currentPage;
    // A moment passes before the list is emptied, the window's events going
    // on meanwhile; a later click in that moment has superseded this one.
    const uint64_t generation = session.generation.load();
    window.pauseThen(kPreviousPagePauseMs, [&session, &window, generation] {
        // The page has already moved, so two quick clicks from page 4 load only page 2.
        if (session.generation.load() != generation) return;
        if (isListingSource(session.currentCategory)) {
            window.clearSongList();
            startListingWorker(session, window, session.currentCategory);
        }
    });
}

void onSearchClicked(ListingSession& session, ListingWindow& window) {
    supersedeListings(session, window);
    session.currentPage = 1;
    window.setPreviousPageEnabled(false);
    window.setNextPageEnabled(true);
    window.clearSongList();
    if (!window.keyword().empty())
        startListingWorker(session, window, kSearchSource);
    else
        window.askForKeyword();
    // Recorded even for an empty box; a later page click reads the keyword afresh.
    session.currentCategory = kSearchSource;
}

}  // namespace listing
