// Start-up and end of Quorvel: the download directory, the song list's
// columns, the preview window, the shared listing state, the cache file.
#pragma once

#include "platform/text.h"

namespace shell {

class MainWindow;

// programDir followed by "/铃声下载目录".
[[nodiscard]] platform::Text downloadDir();

void onMainWindowCreated(MainWindow& window);

// Binds the window's events to their handlers and runs its created handler:
// what loading the window from its form does.
void loadMainWindow(MainWindow& window);
void onMainWindowDestroyed();
void programEnd();

// Settings the embedded browser needs before the application object exists.
void prepareWebEngine();

// The whole program: loads the main window, runs the event loop until the
// main window has been closed, and ends the process.
[[noreturn]] void runQuorvel(int argc, char** argv);

}  // namespace shell
