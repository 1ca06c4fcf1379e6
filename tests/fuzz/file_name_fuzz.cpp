// The ringtone's file name from a song's name and any service answer: never
// a "/" or a control byte, so it stays a name inside the download folder.
#include "browser/listing/song_service.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\0');
    const platform::Text name = platform::Text::fromGbkBytes(bytes.substr(0, cut));
    const platform::Text answer =
        platform::Text::fromGbkBytes(cut == std::string::npos ? "" : bytes.substr(cut + 1));
    const platform::DownloadRequest request = listing::downloadRequestFor(name, answer);
    for (const char c : request.fileName) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '/' || (b >= 0x01 && b <= 0x1F)) std::abort();
    }
    if (request.address.find("\"") != platform::Text::npos) std::abort();
    return 0;
}
