// The category buttons, the page buttons and the search button.
#pragma once

#include "browser/listing/listing_session.h"

#include <cstdint>

namespace shell {

class MainWindow;

void onCategoryClicked(MainWindow& window, listing::ListingSession& session, int32_t source);
void onNextPageClicked(MainWindow& window, listing::ListingSession& session);
void onPreviousPageClicked(MainWindow& window, listing::ListingSession& session);
void onSearchClicked(MainWindow& window, listing::ListingSession& session);

// Binds the buttons' clicks to the handlers above.
void connectNavigation(MainWindow& window, listing::ListingSession& session);

}  // namespace shell
