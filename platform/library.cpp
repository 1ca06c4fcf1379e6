#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string lastError(const std::string& otherwise) {
    const char* reason = ::dlerror();
    return reason != nullptr ? std::string(reason) : otherwise;
}

}  // namespace

LibraryStep openLibrary(const std::filesystem::path& file) {
    if (!file.is_absolute())
        return {nullptr, file.string() + ": not a full path; a library is not searched for"};
    (void)::dlerror();
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return {nullptr, lastError(file.string() + ": cannot be opened")};
    return {library, {}};
}

LibraryStep libraryEntry(void* library, const char* name) {
    if (library == nullptr) return {nullptr, std::string("no library to find ") + name + " in"};
    (void)::dlerror();
    void* entry = ::dlsym(library, name);
    if (entry == nullptr) return {nullptr, lastError(std::string(name) + ": not in the library")};
    return {entry, {}};
}

LibraryWithEntry openLibraryEntry(const std::filesystem::path& file, const char* entry) {
    LibraryWithEntry result;
    LibraryStep library = openLibrary(file);
    if (library.found == nullptr) {
        result.failure = std::move(library.failure);
        return result;
    }
    result.opened = true;
    LibraryStep found = libraryEntry(library.found, entry);
    if (found.found == nullptr) {
        closeLibrary(library.found);
        result.failure = std::move(found.failure);
        return result;
    }
    result.found = found.found;
    result.library = library.found;
    return result;
}

void closeLibrary(void* library) {
    if (library != nullptr) ::dlclose(library);
}

}  // namespace platform
