// Libraries opened at run time: the programs' modules and Download's engine,
// each from the program's folder by its full path. A name alone is refused,
// so that no library of that name elsewhere on the system's search path (the
// environment's library path, the system's folders) is taken instead.
// Libraries stay loaded to the end of the program; only one found not to be
// the one wanted is closed again.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// What a step gave (a library, an entry point), or null and why.
struct LibraryStep {
    void* found = nullptr;
    std::string failure;  // the system's reason, UTF-8, when nothing was found
};

// Opens the library at `file`, a full path, with all its symbols bound at
// once and kept to itself (RTLD_NOW | RTLD_LOCAL).
[[nodiscard]] LibraryStep openLibrary(const std::filesystem::path& file);

// The entry point `name` of an opened library.
[[nodiscard]] LibraryStep libraryEntry(void* library, const char* name);

// Opens the library at `file` and finds `entry` in it; a library without it
// is closed again. On success `found` is the entry and `library` the library.
struct LibraryWithEntry : LibraryStep {
    void* library = nullptr;
    bool opened = false;  // the library opened, whether or not it had the entry
};
[[nodiscard]] LibraryWithEntry openLibraryEntry(const std::filesystem::path& file,
                                                const char* entry);

void closeLibrary(void* library);

}  // namespace platform
