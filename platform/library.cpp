/*
 * Opens shared libraries with dlopen and finds entry points with dlsym, turning a null answer into
 * a fault that carries the system's reason. dlerror keeps a pending message, so each step clears
 * it before its call and reads it once after. openLibraryEntry chains both steps, and its caller
 * gets both pointers or has nothing to close.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The fallback text is needed because dlsym can return null without an error, for a symbol whose
// value is null. Reading the message also clears it.
std::string lastError(const std::string& otherwise) {
    const char* reason = ::dlerror();
    return reason != nullptr ? std::string(reason) : otherwise;
}

}  // namespace

LibraryStep openLibrary(const std::filesystem::path& file) {
    if (!file.is_absolute())
        return base::fail(LibraryFault::notOpened,
                          file.string() + ": not a full path; a library is not searched for");
    (void)::dlerror();
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return base::fail(LibraryFault::notOpened, lastError(file.string() + ": cannot be opened"));
    return library;
}

LibraryStep libraryEntry(void* library, const char* name) {
    if (library == nullptr)
        return base::fail(LibraryFault::notOpened,
                          std::string("no library to find ") + name + " in");
    (void)::dlerror();
    void* entry = ::dlsym(library, name);
    if (entry == nullptr)
        return base::fail(LibraryFault::noEntry,
                          lastError(std::string(name) + ": not in the library"));
    return entry;
}

base::Result<LibraryWithEntry, LibraryFault> openLibraryEntry(const std::filesystem::path& file,
                                                              const char* entry) {
    LibraryStep library = openLibrary(file);
    if (!library) return library.error();
    LibraryStep found = libraryEntry(*library, entry);
    if (!found) {
        closeLibrary(*library);
        return found.error();
    }
    return LibraryWithEntry{*library, *found};
}

void closeLibrary(void* library) {
    // dlclose gives back one reference, so a library that was opened elsewhere too stays loaded.
    if (library != nullptr) ::dlclose(library);
}

}  // namespace platform
