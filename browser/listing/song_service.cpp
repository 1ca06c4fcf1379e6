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
    const Text name = songName + "." + extension;
    Text out;
    out.reserve(name.size());
    auto isTrail = [](unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < name.size() &&
            isTrail(static_cast<unsigned char>(name[i + 1]))) {
            // A double-byte character: its second byte is never one of these.
            // A lead byte before anything that cannot be a second byte stands
            // alone, and the next byte gets the rule like any other.
            out.push_back(name[i]);
            out.push_back(name[++i]);
            continue;
        }
        const bool forbidden =
            (b >= 0x01 && b <= 0x1F) || (b != 0 && std::strchr("\\/:*?\"<>|", b));
        out.push_back(forbidden ? '_' : name[i]);
    }
    return out;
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
