// The category buttons, the page buttons and the search button: their clicks
// go to the core's navigation.
#pragma once

#include "browser/listing/listing_session.h"

namespace shell {

class MainWindow;

// Binds the buttons' clicks, and Enter in the keyword box, to the navigation.
void connectNavigation(MainWindow& window, listing::ListingSession& session);

}  // namespace shell
