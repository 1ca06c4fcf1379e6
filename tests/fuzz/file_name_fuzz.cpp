// The ringtone's file name from a song's name and any service answer, as the
// file system receives it: Quorvel hands the name to Download as a UTF-8
// argument, Download reads it back as a text and joins its system name to
// the download folder. That name is never empty, ".", ".." or hidden, holds
// no "/" and no NUL, and fits the file system's length for a name.
#include "browser/listing/song_service.h"
#include "platform/codepage.h"
#include "platform/download_request.h"
#include "platform/files.h"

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
    if (request.address.find("\"") != platform::Text::npos) std::abort();

    // The argument on its way from one program to the other, then the name
    // that Download opens.
    const std::string argument = platform::gbkToUtf8(request.fileName);
    const platform::Text received = platform::utf8ToGbk(argument.c_str());
    if (!platform::isBareFileName(received)) std::abort();
    const std::string system = platform::systemName(received).native();
    if (system.empty() || system == "." || system == ".." || system.front() == '.') std::abort();
    if (system.size() > listing::kMaxFileNameBytes) std::abort();
    for (const char c : system) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '/' || b == '\0' || b < 0x20) std::abort();
    }
    // No character reaches the file system as the code page's "?" for one
    // it does not define: a "?" in the name would have been replaced.
    if (system.find('?') != std::string::npos) std::abort();
    return 0;
}
