/*
 * Opens the maker's shared library, asks its entry function for the table of calls and accepts the
 * table only if its version matches this program's. A failure gives a null table and a sentence
 * for the user.
 */
#include "browser/shell/maker_module.h"

#include "platform/codepage.h"
#include "platform/files.h"

#include <dlfcn.h>

#include <cstdio>

namespace shell {

using namespace platform::literals;

LoadedModule loadMakerModule(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / maker::kModuleFileName;
    const platform::Text name = platform::Text::fromGbkBytes(maker::kModuleFileName);
    // RTLD_LOCAL: the module's FFmpeg and its own code stay its own.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        std::fprintf(stderr, "Quorvel: %s\n", reason ? reason : file.c_str());
        return {nullptr, "无法加载铃声模块 "_gbk + name + "。"_gbk};
    }
    const auto entry = reinterpret_cast<maker::ModuleEntry>(::dlsym(library, maker::kModuleEntry));
    const maker::ModuleCalls* calls = entry != nullptr ? entry() : nullptr;
    // The library is closed on a mismatch, so the table must not be used after this.
    if (calls == nullptr || calls->version != maker::kModuleVersion) {
        ::dlclose(library);
        return {nullptr, "铃声模块 "_gbk + name + " 与本程序的版本不符。"_gbk};
    }
    // The library stays open, as the calls lie in its code.
    return {calls, {}};
}

const LoadedModule& makerModule() {
    static const LoadedModule module = loadMakerModule(platform::programDir());
    return module;
}

}  // namespace shell
