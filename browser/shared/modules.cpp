/*
 * Loads a module's library, calls its entry to get a table of functions and accepts the table only
 * if its version is the one this program was built with. The two load functions fill in the names,
 * version and caption for the shared template, and makerModule and webViewModule keep the result
 * of one such load for the rest of the run.
 */
#include "browser/shared/modules.h"

#include "platform/files.h"
#include "platform/library.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace shell {

namespace {

// The library `name` in `folder`, and its `entry`; or why it cannot be loaded.
base::Result<platform::LibraryWithEntry> openEntry(const std::filesystem::path& folder,
                                                   const char* name, const char* entry,
                                                   const std::string& what) {
    // Kept to itself: the module's libraries and its own code stay its own.
    const auto opened = platform::openLibraryEntry(folder / name, entry);
    // Only a library that would not open is reported as unloadable, with the loader's own message
    // on stderr; another fault, such as a missing entry, counts as a version mismatch.
    if (!opened && opened.code() == platform::LibraryFault::notOpened) {
        std::fprintf(stderr, "Quorvel: %s\n", opened.message().c_str());
        return base::fail(base::utf8(u8"无法加载") + what + " " + name + base::utf8(u8"。"));
    }
    if (!opened) return base::fail(what + " " + name + base::utf8(u8" 与本程序的版本不符。"));
    return *opened;
}

// The table that the module's entry gives, if it is of `version`.
template <class Calls>
LoadedModule<Calls> load(const std::filesystem::path& folder, const char* name, const char* entry,
                         uint32_t version, const std::string& what) {
    const auto opened = openEntry(folder, name, entry, what);
    if (!opened) return opened.error();
    const Calls* calls = reinterpret_cast<const Calls* (*)()>(opened->entry)();
    // The version is compared before any function of the table is used, as another version may lay
    // out the rest differently.
    if (calls == nullptr || calls->version != version) {
        platform::closeLibrary(opened->library);
        return base::fail(what + " " + name + base::utf8(u8" 与本程序的版本不符。"));
    }
    // The library stays open on success, because the table and the functions it points to live
    // inside it.
    return calls;
}

}  // namespace

LoadedModule<maker::ModuleCalls> loadMakerModule(const std::filesystem::path& folder) {
    return load<maker::ModuleCalls>(folder, maker::kModuleFileName, maker::kModuleEntry,
                                    maker::kModuleVersion, base::utf8(u8"铃声模块"));
}

LoadedModule<webview::Calls> loadWebViewModule(const std::filesystem::path& folder) {
    return load<webview::Calls>(folder, webview::kFileName, webview::kEntry, webview::kVersion,
                                base::utf8(u8"网页模块"));
}

const LoadedModule<maker::ModuleCalls>& makerModule() {
    // A failure is kept as well: later calls return the same error without trying again.
    static const LoadedModule<maker::ModuleCalls> module = loadMakerModule(platform::programDir());
    return module;
}

const LoadedModule<webview::Calls>& webViewModule() {
    static const LoadedModule<webview::Calls> module = loadWebViewModule(platform::programDir());
    return module;
}

}  // namespace shell
