// What Quorvel hands Download: the name under which the ringtone is stored in
// the download folder and the address it comes from. Quorvel starts the
// program with these two as its two arguments, and Download reads them back;
// both sides use this one description.
#pragma once

#include "platform/text.h"

#include <optional>
#include <vector>

namespace platform {

// The downloader's program file, beside Quorvel in the program folder.
inline constexpr const char* kDownloaderProgram = "Download";

struct DownloadRequest {
    Text fileName;
    Text address;

    friend bool operator==(const DownloadRequest&, const DownloadRequest&) = default;
};

// Whether a file name names a file inside the download folder and nothing
// else: no "/", not "." or "..", no control byte 0x01 to 0x1F. The empty name
// is left to the engine, which refuses it as a path without a file name.
[[nodiscard]] inline bool isBareFileName(const Text& name) {
    if (name == Text(".") || name == Text("..")) return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '/' || (b >= 0x01 && b <= 0x1F)) return false;
    }
    return true;
}

// The program's arguments for a request: the file name, then the address.
[[nodiscard]] inline std::vector<Text> downloadArguments(const DownloadRequest& request) {
    return {request.fileName, request.address};
}

// The request that a program's arguments carry; none unless there are
// exactly two.
[[nodiscard]] inline std::optional<DownloadRequest> downloadRequestFrom(
    const std::vector<Text>& arguments) {
    if (arguments.size() != 2) return std::nullopt;
    return DownloadRequest{arguments[0], arguments[1]};
}

}  // namespace platform
