#include "engine/ftp_address.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace engine {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextCleanup {
    void operator()(char* text) const { curl_free(text); }
};
using Text = std::unique_ptr<char, TextCleanup>;

// A part of the parsed address, or none.
Text part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK) return nullptr;
    return Text(value);
}

constexpr std::string_view kType = ";type=";

}  // namespace

bool ftpAddressNamesAFile(const std::string& address) {
    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    const Text host = part(url.get(), CURLUPART_HOST);
    const Text rawPath = part(url.get(), CURLUPART_PATH);
    if (!host || !rawPath || std::string_view(host.get()).find(kType) != std::string_view::npos)
        return false;
    // libcurl takes the type from the path as it stands, before decoding it,
    // and cuts it off there.
    std::string path(rawPath.get());
    if (const size_t type = path.find(kType); type != std::string::npos) {
        const char code = type + kType.size() < path.size() ? path[type + kType.size()] : '\0';
        if (std::toupper(static_cast<unsigned char>(code)) == 'D') return false;
        path.resize(type);
    }
    int length = 0;
    const Text decoded(
        curl_easy_unescape(nullptr, path.c_str(), static_cast<int>(path.size()), &length));
    if (!decoded) return false;
    const std::string_view name(decoded.get(), static_cast<size_t>(length));
    if (name.find('\0') != std::string_view::npos) return false;
    // The file's name is what follows the last slash.
    return !name.empty() && name.back() != '/';
}

}  // namespace engine
