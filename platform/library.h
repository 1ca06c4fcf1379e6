// Libraries opened at run time: the programs' modules and Download's engine,
// each from the program's folder by its full path. A name alone is refused,
// so that no library of that name elsewhere on the system's search path (the
// environment's library path, the system's folders) is taken instead.
// Libraries stay loaded to the end of the program; only one found not to be
// the one wanted is closed again.
#pragma once

#include "base/error.h"

#include <filesystem>
#include <string>

namespace platform {

// Why a library or its entry point was not had; the message is the system's
// reason (dlerror's, UTF-8), for the log rather than the user.
enum class LibraryFault {
    notOpened,  // no library at that path, not a full path, or not one that loads
    noEntry,    // the library opened, but holds no such entry point
};

// A library or an entry point (never null), or why there is none.
using LibraryStep = base::Result<void*, LibraryFault>;

// Opens the library at `file`, a full path, with all its symbols bound at
// once and kept to itself (RTLD_NOW | RTLD_LOCAL).
[[nodiscard]] LibraryStep openLibrary(const std::filesystem::path& file);

// The entry point `name` of an opened library.
[[nodiscard]] LibraryStep libraryEntry(void* library, const char* name);

struct LibraryWithEntry {
    void* library = nullptr;
    void* entry = nullptr;
};

// Opens the library at `file` and finds `entry` in it; a library without it
// is closed again (noEntry).
[[nodiscard]] base::Result<LibraryWithEntry, LibraryFault> openLibraryEntry(
    const std::filesystem::path& file, const char* entry);

void closeLibrary(void* library);

}  // namespace platform
