// The maker's module (its decoding, probing and encoding, over FFmpeg),
// loaded from the program's folder the first time 我的铃声 or the maker
// needs it, and kept to the end. Quorvel that only browses never loads it.
#pragma once

#include "maker/module.h"
#include "platform/text.h"

#include <filesystem>

namespace shell {

struct LoadedModule {
    const maker::ModuleCalls* calls = nullptr;  // null when it could not be loaded
    platform::Text failure;                     // then why, a GBK sentence
};

// Loads the module from `folder`. Each call loads it again; a program uses
// makerModule().
[[nodiscard]] LoadedModule loadMakerModule(const std::filesystem::path& folder);

// The module from the program's folder, loaded on the first call from any
// thread (a second caller waits for the first).
[[nodiscard]] const LoadedModule& makerModule();

}  // namespace shell
