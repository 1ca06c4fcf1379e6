// Opening a library at run time by its full path, and its entry points;
// every failure a value with the system's reason.
#include "platform/library.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The C library this test runs with, by its full path.
fs::path cLibrary() {
    Dl_info c{};
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &c) == 0) return {};
    return c.dli_fname;
}

TEST(Library, OpensByItsFullPathAndFindsItsEntries) {
    const fs::path c = cLibrary();
    ASSERT_TRUE(c.is_absolute()) << c;
    const platform::LibraryStep opened = platform::openLibrary(c);
    ASSERT_NE(opened.found, nullptr) << opened.failure;
    EXPECT_TRUE(opened.failure.empty());
    const platform::LibraryStep entry = platform::libraryEntry(opened.found, "getpid");
    EXPECT_EQ(entry.found, reinterpret_cast<void*>(&::getpid));
    const platform::LibraryStep missing = platform::libraryEntry(opened.found, "noSuchEntry");
    EXPECT_EQ(missing.found, nullptr);
    EXPECT_NE(missing.failure.find("noSuchEntry"), std::string::npos) << missing.failure;
    platform::closeLibrary(opened.found);
}

TEST(Library, ANameAloneIsNotSearchedFor) {
    // The C library is loaded and on every search path: by name, dlopen
    // would give it at once.
    for (const char* name : {"libc.so.6", "./libc.so.6", ""}) {
        const platform::LibraryStep opened = platform::openLibrary(name);
        EXPECT_EQ(opened.found, nullptr) << name;
        EXPECT_FALSE(opened.failure.empty()) << name;
    }
    const platform::LibraryWithEntry withEntry = platform::openLibraryEntry("libc.so.6", "getpid");
    EXPECT_FALSE(withEntry.opened);
    EXPECT_EQ(withEntry.found, nullptr);
}

TEST(Library, AMissingFileOrOneThatIsNoLibraryIsAReason) {
    const testsupport::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    const platform::LibraryStep missing = platform::openLibrary(folder / "libmissing.so");
    EXPECT_EQ(missing.found, nullptr);
    EXPECT_NE(missing.failure.find("libmissing.so"), std::string::npos) << missing.failure;

    std::ofstream(folder / "libtext.so") << "not a library";
    const platform::LibraryWithEntry text =
        platform::openLibraryEntry(folder / "libtext.so", "getpid");
    EXPECT_FALSE(text.opened);
    EXPECT_EQ(text.found, nullptr);
    EXPECT_NE(text.failure.find("libtext.so"), std::string::npos) << text.failure;
}

TEST(Library, ALibraryWithoutTheEntryIsOpenedButGivesNone) {
    const platform::LibraryWithEntry other = platform::openLibraryEntry(cLibrary(), "noSuchEntry");
    EXPECT_TRUE(other.opened);
    EXPECT_EQ(other.found, nullptr);
    EXPECT_EQ(other.library, nullptr) << "closed again";
    EXPECT_NE(other.failure.find("noSuchEntry"), std::string::npos) << other.failure;

    const platform::LibraryWithEntry found = platform::openLibraryEntry(cLibrary(), "getpid");
    EXPECT_TRUE(found.opened);
    EXPECT_EQ(found.found, reinterpret_cast<void*>(&::getpid));
    EXPECT_NE(found.library, nullptr);
    platform::closeLibrary(found.library);
}

}  // namespace
