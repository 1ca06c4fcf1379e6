// The seam to the desktop, with its opener recorded.
#include "browser/shell/desktop.h"

#include <gtest/gtest.h>

namespace {

// Nine addresses go in and three come out in their original order. HTTPS in capitals passes, so
// the scheme's case does not matter.
TEST(OutsideAddresses, OnlyWebAndFtpAddressesAreOpened) {
    std::vector<platform::Text> opened;
    const auto saved = shell::desktop().open;
    shell::desktop().open = [&](const platform::Text& address) { opened.push_back(address); };
    for (const char* address :
         {"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav", "", "file:///etc/passwd",
          "javascript:alert(1)", "mailto:a@b", "/local/path", "smb://h/x"})
        shell::openOutsideAddress(platform::Text::fromGbkBytes(address));
    // The recording lambda refers to the local vector, so it must not stay installed after this
    // test.
    shell::desktop().open = saved;
    EXPECT_EQ(opened,
              (std::vector<platform::Text>{"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav"}));
}

}  // namespace
