#include "engine/ftp_address.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpAddress, OnlyAnAddressOfAFileIsTaken) {
    struct Case {
        const char* address;
        bool file;
    } const cases[] = {
        {"ftp://h/f.bin", true},
        {"ftp://h/pub/f.bin", true},
        {"ftp://h/f.bin?x", true},
        {"ftp://h/f.bin#x", true},
        {"ftp://h/f.bin;type=i", true},
        {"ftp://h/pub/f.txt;type=a", true},
        {"ftp://h/f.bin;TYPE=D", true},  // not a type: part of the name, as libcurl reads it
        {"ftp://h/%E9%93%83.mp3", true},
        // Folders, however the slash is hidden.
        {"ftp://h", false},
        {"ftp://h/", false},
        {"ftp://h/pub/", false},
        {"ftp://h/pub/#x", false},
        {"ftp://h/pub/?x", false},
        {"ftp://h/pub/;type=a", false},
        {"ftp://h/pub%2F", false},
        {"ftp://h/pub%2f", false},
        {"ftp://h/pub/x/..", false},
        {"ftp://h/pub/.", false},
        // Listings asked for by type.
        {"ftp://h/pub;type=d", false},
        {"ftp://h/f.bin;type=d", false},
        {"ftp://h/f.bin;type=D", false},
        // Not an address libcurl would fetch.
        {"ftp://h/a%00b", false},
        {"ftp://", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::ftpAddressNamesAFile(c.address), c.file) << c.address;
}

}  // namespace
