/*
 * Builds a serving's three paths from its token and file name, and sorts request paths against
 * them by exact comparison. pathsOf runs when the serving starts; routeOf then takes its Paths for
 * each request, and splits a path that matches none just far enough to tell a wrong token from a
 * plain miss.
 */
#include "send/routes.h"

#include "base/percent_encode.h"
#include "send/send_file.h"

namespace sending {

Paths pathsOf(const std::string& token, std::string_view fileName) {
    const std::string name = base::percentEncoded(fileName);
    Paths paths;
    paths.token = token;
    paths.page = "/" + token + "/";
    paths.download = paths.page + name;
    paths.play = paths.page + "play/" + name;
    return paths;
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Differing bits pile up by OR with no early return, so the time taken does not tell how many
    // leading bytes were right.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

Route routeOf(std::string_view uri, bool getOrHead, const Paths& paths) {
    if (getOrHead) {
        if (uri == paths.page) return Route::page;
        if (uri == paths.download) return Route::download;
        if (uri == paths.play) return Route::play;
    }
    // "/abc/def" has end 4 and gives "abc"; "/abc" has no second slash and gives "abc" too; "/"
    // gives an empty segment, which is not found.
    const size_t end = uri.find('/', 1);
    const std::string_view segment =
        uri.size() > 1 ? uri.substr(1, end == std::string_view::npos ? end : end - 1)
                       : std::string_view();
    if (segment.size() == kTokenLength && !sameSecret(segment, paths.token))
        return Route::wrongToken;
    return Route::notFound;
}

const char* routeName(Route route) {
    switch (route) {
        case Route::page:
            return "page";
        case Route::download:
            return "file";
        case Route::play:
            return "play";
        case Route::wrongToken:
            return "wrong-token";
        case Route::notFound:
            break;
    }
    return "not-found";
}

}  // namespace sending
