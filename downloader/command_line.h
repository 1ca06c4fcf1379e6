// The command line between Quorvel and Download: the program path, then
// exactly two arguments, the file name and the source address.
#pragma once

#include "platform/text.h"

#include <vector>

namespace downloader {

// Cuts a command line (GBK) into its arguments, the program path left out:
// bytes 0x01 to 0x20 separate arguments; an argument that begins with a
// double quote runs to the next one, which is dropped; a byte of 0x80 or more
// always takes the byte after it, so the second byte of a GBK character is
// never taken for a quote or a separator.
[[nodiscard]] std::vector<platform::Text> splitCommandLine(const platform::Text& commandLine);

}  // namespace downloader
