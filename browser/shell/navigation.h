// The category buttons, the page buttons and the search button.
#pragma once

#include <cstdint>

namespace shell {

class MainWindow;

void onCategoryClicked(MainWindow& window, int32_t source);
void onNextPageClicked(MainWindow& window);
void onPreviousPageClicked(MainWindow& window);
void onSearchClicked(MainWindow& window);

// Starts the worker of a listing source (1 to 10) on a new thread and returns.
void startListingWorker(MainWindow& window, int32_t source);

// Binds the buttons' clicks to the handlers above.
void connectNavigation(MainWindow& window);

}  // namespace shell
