// What the actions on a song need besides the window: the catalogue site's
// download-address service, the player page's address for a preview, and the
// request that hands a song to Download.
#pragma once

#include "platform/download_request.h"
#include "platform/text.h"

#include <chrono>
#include <filesystem>
#include <stop_token>

namespace listing {

using platform::Text;

// The service's address before the song id: "http://", its host, and the
// fixed path and query.
[[nodiscard]] Text downloadAddressService();

// How long the download-address service has to answer.
inline constexpr std::chrono::seconds kAddressLookupTime{15};

// Asks the download-address service for a song's audio address: the answer's
// bytes up to its first zero byte, as they are; empty when the request fails,
// takes longer than kAddressLookupTime or is stopped through `stop`.
[[nodiscard]] Text resolveDownloadAddress(const Text& songId, std::stop_token stop = {});

// The player page's address for an audio address, which stays one query value.
[[nodiscard]] Text playerAddress(const Text& audioAddress);

// What follows the last occurrence of the separator; empty when it does not occur.
[[nodiscard]] Text textAfterLast(const Text& text, const Text& separator);

// The longest file name, in the system's bytes, that the file system takes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The song's name, ".", and the extension, with every character that a file
// name cannot hold, or that the code page does not define, replaced by "_"
// (character by character over GBK). A name that would begin with its dot
// begins with "_" instead, and one longer than kMaxFileNameBytes in the
// system's bytes loses the end of the song's name, then of the extension.
[[nodiscard]] Text ringtoneFileName(const Text& songName, const Text& extension);

// What Download is started with for a song and its audio address: the
// ringtone's file name (the extension is what follows the address's last
// "."), and the address without its double quotes.
[[nodiscard]] platform::DownloadRequest downloadRequestFor(const Text& songName,
                                                           const Text& audioAddress);

// The downloader beside Quorvel in the program folder.
[[nodiscard]] std::filesystem::path downloaderPath();

}  // namespace listing
