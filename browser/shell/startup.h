// Start-up and end of Quorvel: the download directory, the song list's
// columns, the preview window, the listing session, the cache file.
#pragma once

#include "browser/listing/listing_session.h"

namespace shell {

class MainWindow;

void onMainWindowCreated(MainWindow& window, listing::ListingSession& session);

// Binds the window's events to their handlers and runs its created handler:
// what loading the window from its form does.
void loadMainWindow(MainWindow& window, listing::ListingSession& session);
void onMainWindowDestroyed(const listing::ListingSession& session);

// Settings the embedded browser needs before the application object exists.
void prepareWebEngine();

// The whole program: loads the main window, runs the event loop until the
// main window has been closed, and ends the process.
[[noreturn]] void runQuorvel(int argc, char** argv);

}  // namespace shell
