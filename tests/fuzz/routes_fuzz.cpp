// A request's path from any bytes: it reaches the page, the download or the
// player only spelled exactly as that address, and only for GET or HEAD;
// anything else is a guess or not found.
#include "send/routes.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const sending::Paths paths =
        sending::pathsOf("AbCdEfGhIjKlMnOpQrStUv", reinterpret_cast<const char*>(u8"铃声.m4r"));
    const bool getOrHead = (data[0] & 1) != 0;
    const std::string_view uri(reinterpret_cast<const char*>(data + 1), size - 1);
    const sending::Route route = sending::routeOf(uri, getOrHead, paths);
    const bool exact = uri == paths.page || uri == paths.download || uri == paths.play;
    switch (route) {
        case sending::Route::page:
            if (!getOrHead || uri != paths.page) std::abort();
            break;
        case sending::Route::download:
            if (!getOrHead || uri != paths.download) std::abort();
            break;
        case sending::Route::play:
            if (!getOrHead || uri != paths.play) std::abort();
            break;
        case sending::Route::wrongToken:
            if (exact || uri.substr(1, paths.token.size()) == paths.token) std::abort();
            break;
        case sending::Route::notFound:
            if (getOrHead && exact) std::abort();
            break;
    }
    return 0;
}
