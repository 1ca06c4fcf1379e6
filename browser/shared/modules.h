// Quorvel's modules: libraries in the program's folder that it loads the
// first time a window needs them and keeps to the end, so that a Quorvel
// that only browses has neither FFmpeg nor the web engine in memory. Each
// gives one table of calls, which begins with its version.
//   the maker's (decoding, probing, encoding): 我的铃声 and the maker
//   the web view's (Qt WebEngine): the first preview
#pragma once

#include "base/error.h"
#include "browser/web_view/web_view.h"
#include "maker/module.h"

#include <filesystem>

namespace shell {

// A module's table of calls, or why it could not be loaded, as a sentence.
template <class Calls>
using LoadedModule = base::Result<const Calls*>;

// Loads a module from `folder`. Each call loads it again; a program uses
// the functions below, which load it once.
[[nodiscard]] LoadedModule<maker::ModuleCalls> loadMakerModule(const std::filesystem::path& folder);
[[nodiscard]] LoadedModule<webview::Calls> loadWebViewModule(const std::filesystem::path& folder);

// The maker's module from the program's folder, loaded on the first call
// from any thread (a second caller waits for the first).
[[nodiscard]] const LoadedModule<maker::ModuleCalls>& makerModule();

// The web view's module from the program's folder, loaded on the first call,
// on the UI thread.
[[nodiscard]] const LoadedModule<webview::Calls>& webViewModule();

}  // namespace shell
