// Start-up and end of Quorvel: the download directory, the song list's
// columns, the preview window, the listing session, the cache file.
#pragma once

#include "browser/listing/listing_session.h"

#include <chrono>

namespace shell {

class MainWindow;

void onMainWindowCreated(MainWindow& window, listing::ListingSession& session);

// Binds the window's events to their handlers and runs its created handler:
// what loading the window from its form does.
void loadMainWindow(MainWindow& window, listing::ListingSession& session);
// How long the end of the program waits for the listing jobs to stop.
inline constexpr std::chrono::milliseconds kListingsStopPatience{1000};

// The end of the main window: stops the listing jobs (their fetches give up
// at once) and waits for their threads up to kListingsStopPatience, then
// removes the cache file. False when a job's thread was still running.
[[nodiscard]] bool onMainWindowDestroyed(listing::ListingSession& session);

// Settings the embedded browser needs before the application object exists.
void prepareWebEngine();

// The whole program: loads the main window, runs the event loop until the
// main window has been closed, ends the listings and returns the exit code.
[[nodiscard]] int runQuorvel(int argc, char** argv);

}  // namespace shell
