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
    ASSERT_TRUE(opened.ok()) << opened.message();
    ASSERT_NE(*opened, nullptr);
    EXPECT_TRUE(opened.message().empty());
    const platform::LibraryStep entry = platform::libraryEntry(*opened, "getpid");
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(*entry, reinterpret_cast<void*>(&::getpid));
    const platform::LibraryStep missing = platform::libraryEntry(*opened, "noSuchEntry");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), platform::LibraryFault::noEntry);
    EXPECT_NE(missing.message().find("noSuchEntry"), std::string::npos) << missing.message();
    platform::closeLibrary(*opened);
}

TEST(Library, ANameAloneIsNotSearchedFor) {
    // The C library is loaded and on every search path: by name, dlopen
    // would give it at once.
    for (const char* name : {"libc.so.6", "./libc.so.6", ""}) {
        const platform::LibraryStep opened = platform::openLibrary(name);
        EXPECT_FALSE(opened.ok()) << name;
        EXPECT_FALSE(opened.message().empty()) << name;
    }
    const auto withEntry = platform::openLibraryEntry("libc.so.6", "getpid");
    EXPECT_FALSE(withEntry.ok());
    EXPECT_EQ(withEntry.code(), platform::LibraryFault::notOpened);
}

TEST(Library, AMissingFileOrOneThatIsNoLibraryIsAReason) {
    const testsupport::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    const platform::LibraryStep missing = platform::openLibrary(folder / "libmissing.so");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), platform::LibraryFault::notOpened);
    EXPECT_NE(missing.message().find("libmissing.so"), std::string::npos) << missing.message();

    std::ofstream(folder / "libtext.so") << "not a library";
    const auto text = platform::openLibraryEntry(folder / "libtext.so", "getpid");
    EXPECT_FALSE(text.ok());
    EXPECT_EQ(text.code(), platform::LibraryFault::notOpened);
    EXPECT_NE(text.message().find("libtext.so"), std::string::npos) << text.message();
}

TEST(Library, ALibraryWithoutTheEntryIsOpenedButGivesNone) {
    // Opened, then closed again: the error holds no library.
    const auto other = platform::openLibraryEntry(cLibrary(), "noSuchEntry");
    EXPECT_FALSE(other.ok());
    EXPECT_EQ(other.code(), platform::LibraryFault::noEntry);
    EXPECT_NE(other.message().find("noSuchEntry"), std::string::npos) << other.message();

    const auto found = platform::openLibraryEntry(cLibrary(), "getpid");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->entry, reinterpret_cast<void*>(&::getpid));
    EXPECT_NE(found->library, nullptr);
    platform::closeLibrary(found->library);
}

}  // namespace
