#include "browser/listing/song_service.h"

#include "browser/listing/settings.h"
#include "browser/listing/url_encode.h"
#include "platform/files.h"
#include "platform/http.h"

#include <cstring>

namespace listing {

Text downloadAddressService() {
    return "http://" + setting(Setting::downloadServiceHost) +
           "/ringweb/ringweb.php?type=geturl&act=down&rid=";
}

Text resolveDownloadAddress(const Text& songId) {
    platform::HttpLimits limits = platform::httpLimits();
    limits.totalTime = kAddressLookupTime;
    const platform::ByteSet answer =
        platform::httpGet(downloadAddressService() + queryValueEncode(songId), limits);
    return Text::fromGbkBytes(std::string_view(answer.c_str()));
}

Text playerAddress(const Text& audioAddress) {
    return setting(Setting::playerPageAddress) + "?src=" + queryValueEncode(audioAddress) +
           "&skin=skins.csf";
}

Text textAfterLast(const Text& text, const Text& separator) {
    // Bytes are compared exactly; what follows the separator is the last
    // (length of text - length of separator - its 1-based position + 1) bytes.
    const size_t at = separator.empty() ? Text::npos : text.rfind(separator);
    if (at == Text::npos) return {};
    return text.substr(at + separator.size());
}

Text ringtoneFileName(const Text& songName, const Text& extension) {
    return platform::safeFileName(songName + "." + extension);
}

platform::DownloadRequest downloadRequestFor(const Text& songName, const Text& audioAddress) {
    Text address;
    for (const char c : audioAddress)
        if (c != '"') address.push_back(c);
    return {ringtoneFileName(songName, textAfterLast(audioAddress, ".")), address};
}

std::filesystem::path downloaderPath() {
    return platform::programDir() / platform::kDownloaderProgram;
}

}  // namespace listing
