#include "browser/shell/modules.h"

#include "platform/files.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

namespace shell {

using namespace platform::literals;

namespace {

// The table that `entry` of the library `name` in `folder` gives, if its
// version is `version`; else null, with why in `failure`.
const void* loadTable(const std::filesystem::path& folder, const char* name, const char* entry,
                      uint32_t version, const platform::Text& what, platform::Text& failure) {
    const std::filesystem::path file = folder / name;
    const platform::Text fileName = platform::Text::fromGbkBytes(name);
    // RTLD_LOCAL: the module's libraries and its own code stay its own.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        std::fprintf(stderr, "Quorvel: %s\n", reason ? reason : file.c_str());
        failure = "无法加载"_gbk + what + " "_gbk + fileName + "。"_gbk;
        return nullptr;
    }
    using Entry = const void* (*)();
    const auto get = reinterpret_cast<Entry>(::dlsym(library, entry));
    const void* table = get != nullptr ? get() : nullptr;
    if (table == nullptr || *static_cast<const uint32_t*>(table) != version) {
        ::dlclose(library);
        failure = what + " "_gbk + fileName + " 与本程序的版本不符。"_gbk;
        return nullptr;
    }
    return table;
}

template <class Calls>
LoadedModule<Calls> load(const std::filesystem::path& folder, const char* name, const char* entry,
                         uint32_t version, const platform::Text& what) {
    LoadedModule<Calls> module;
    module.calls =
        static_cast<const Calls*>(loadTable(folder, name, entry, version, what, module.failure));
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
    static const LoadedModule<maker::ModuleCalls> module = loadMakerModule(platform::programDir());
    return module;
}

const LoadedModule<webview::Calls>& webViewModule() {
    static const LoadedModule<webview::Calls> module = loadWebViewModule(platform::programDir());
    return module;
}

}  // namespace shell
