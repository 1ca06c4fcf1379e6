// The serving's addresses and what a request's path is among them. The
// path is matched as it came, undecoded: one spelling for each address.
//   /TOKEN/            the page
//   /TOKEN/NAME        the file as a download (the only address that delivers)
//   /TOKEN/play/NAME   the file for the page's player
// NAME is the file's name percent-encoded (send_file.h). Any other path is
// not found; one whose first segment has a token's length but is not the
// token is a guess, counted against its client.
#pragma once

#include <string>
#include <string_view>

namespace sending {

enum class Route { page, download, play, wrongToken, notFound };

struct Paths {
    std::string token;
    std::string page;
    std::string download;
    std::string play;
};

inline constexpr size_t kTokenLength = 22;  // 16 bytes in unpadded base64url

[[nodiscard]] Paths pathsOf(const std::string& token, std::string_view fileName);

// getOrHead: the method is GET or HEAD; any other reaches no address (and is
// a guess all the same when its token is wrong).
[[nodiscard]] Route routeOf(std::string_view uri, bool getOrHead, const Paths& paths);

// The route as the log names it: page, file, play, wrong-token, not-found.
[[nodiscard]] const char* routeName(Route route);

// Whether two secrets are equal, looking at every byte of the same length.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

}  // namespace sending
