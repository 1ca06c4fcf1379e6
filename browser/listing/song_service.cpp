#include "browser/listing/song_service.h"

#include "browser/listing/settings.h"
#include "browser/listing/url_encode.h"
#include "platform/files.h"
#include "platform/gbk_table.h"
#include "platform/http.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace listing {

Text downloadAddressService() {
    return "http://" + setting(Setting::downloadServiceHost) +
           "/ringweb/ringweb.php?type=geturl&act=down&rid=";
}

Text resolveDownloadAddress(const Text& songId, std::stop_token stop) {
    platform::HttpLimits limits = platform::httpLimits();
    limits.totalTime = kAddressLookupTime;
    const platform::Bytes answer =
        platform::httpGet(downloadAddressService() + queryValueEncode(songId), limits, [&stop] {
            return stop.stop_requested();
        }).body;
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

namespace {

// One character of a name as the file system receives it: its GBK bytes and
// the length of its system (UTF-8) name.
struct NameCharacter {
    std::string_view bytes;
    size_t systemBytes;
};

// The characters of a text up to its first NUL, after the file-name rule.
std::vector<NameCharacter> nameCharacters(const Text& safe) {
    const std::string_view bytes(safe.c_str());
    const platform::gbk::Tables& tables = platform::gbk::Tables::instance();
    std::vector<NameCharacter> out;
    for (size_t at = 0; at < bytes.size();) {
        const platform::gbk::Character c = tables.characterAt(bytes, at);
        out.push_back({bytes.substr(at, c.length), c.unit < 0x80 ? 1u : c.unit < 0x800 ? 2u : 3u});
        at += c.length;
    }
    return out;
}

size_t systemLength(const std::vector<NameCharacter>& characters) {
    size_t length = 0;
    for (const NameCharacter& c : characters) length += c.systemBytes;
    return length;
}

}  // namespace

Text ringtoneFileName(const Text& songName, const Text& extension) {
    const Text safeStem = platform::safeFileName(songName);
    const Text safeTail = platform::safeFileName(extension);
    std::vector<NameCharacter> stem = nameCharacters(safeStem);
    std::vector<NameCharacter> tail = nameCharacters(safeTail);
    // A name with nothing before its dot would be a hidden file, and "."
    // or ".." none at all.
    if (stem.empty() || stem.front().bytes == ".") stem.insert(stem.begin(), {"_", 1});
    // The file system takes names of kMaxFileNameBytes: a longer song name
    // loses its end, and then a longer extension its own.
    size_t length = systemLength(stem) + 1 + systemLength(tail);
    while (length > kMaxFileNameBytes) {
        std::vector<NameCharacter>& shorter = stem.size() > 1 ? stem : tail;
        length -= shorter.back().systemBytes;
        shorter.pop_back();
    }
    Text name;
    for (const NameCharacter& c : stem) name += Text::fromGbkBytes(c.bytes);
    name += ".";
    for (const NameCharacter& c : tail) name += Text::fromGbkBytes(c.bytes);
    return name;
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
