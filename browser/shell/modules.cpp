/*
 * Loads the program's two modules, the maker's and the web view's, through one shared path.
 * openEntry opens the library and finds its entry, load calls that entry and checks the version of
 * the table it returns, and the accessors keep the result for the life of the program. A failure
 * is carried in the result as a sentence for the user, so callers test calls before using it.
 */
#include "browser/shell/modules.h"

#include "platform/files.h"
#include "platform/library.h"

#include <cstdint>
#include <cstdio>

namespace shell {

using namespace platform::literals;

namespace {

// The library `name` in `folder`, and its `entry`; null, with why in
// `failure`, when it cannot be loaded.
void* openEntry(const std::filesystem::path& folder, const char* name, const char* entry,
                const platform::Text& what, void*& library, platform::Text& failure) {
    const platform::Text fileName = platform::Text::fromGbkBytes(name);
    // Kept to itself: the module's libraries and its own code stay its own.
    const auto opened = platform::openLibraryEntry(folder / name, entry);
    if (!opened && opened.code() == platform::LibraryFault::notOpened) {
        // The loader's own reason goes to stderr; the user gets only the shorter sentence in
        // failure.
        std::fprintf(stderr, "Quorvel: %s\n", opened.message().c_str());
        failure = "无法加载"_gbk + what + " "_gbk + fileName + "。"_gbk;
        return nullptr;
    }
    // Faults other than a failed opening are told to the user as a version mismatch.
    if (!opened) {
        failure = what + " "_gbk + fileName + " 与本程序的版本不符。"_gbk;
        return nullptr;
    }
    library = opened->library;
    return opened->entry;
}

// The table that the module's entry gives, if it is of `version`.
template <class Calls>
LoadedModule<Calls> load(const std::filesystem::path& folder, const char* name, const char* entry,
                         uint32_t version, const platform::Text& what) {
    LoadedModule<Calls> module;
    void* library = nullptr;
    void* found = openEntry(folder, name, entry, what, library, module.failure);
    if (found == nullptr) return module;
    const Calls* calls = reinterpret_cast<const Calls* (*)()>(found)();
    if (calls == nullptr || calls->version != version) {
        // Nothing of the module is used after this, as its table goes with the library.
        platform::closeLibrary(library);
        module.failure =
            what + " "_gbk + platform::Text::fromGbkBytes(name) + " 与本程序的版本不符。"_gbk;
        return module;
    }
    // The library stays open from here on, as the table is of use only while its code is mapped.
    module.calls = calls;
    return module;
}

}  // namespace

LoadedModule<maker::ModuleCalls> loadMakerModule(const std::filesystem::path& folder) {
    return load<maker::ModuleCalls>(folder, maker::kModuleFileName, maker::kModuleEntry,
                                    maker::kModuleVersion, "铃声模块"_gbk);
}

LoadedModule<webview::Calls> loadWebViewModule(const std::filesystem::path& folder) {
    return load<webview::Calls>(folder, webview::kFileName, webview::kEntry, webview::kVersion,
                                "网页模块"_gbk);
}

const LoadedModule<maker::ModuleCalls>& makerModule() {
    // A failed load is kept too, so it is not tried again before the program restarts.
    static const LoadedModule<maker::ModuleCalls> module = loadMakerModule(platform::programDir());
    return module;
}

const LoadedModule<webview::Calls>& webViewModule() {
    static const LoadedModule<webview::Calls> module = loadWebViewModule(platform::programDir());
    return module;
}

}  // namespace shell
