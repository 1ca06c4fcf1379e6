/*
 * Decides where downloads and the cached page are kept. A writable program folder holds both;
 * otherwise downloads go under the user's music folder and the cache under the user's cache
 * folder. The choice is made at the first call of places() and kept, so later changes to the
 * environment or to permissions do not move it.
 */
#include "platform/places.h"

#include "platform/files.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Unset, empty and relative values all give an empty path, which the callers take as a sign to use
// their default.
fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
}

fs::path home() {
    const fs::path path = environmentPath("HOME");
    return path.empty() ? fs::path("/") : path;
}

// XDG_MUSIC_DIR from the user's user-dirs.dirs, as xdg-user-dir reads it:
// a quoted value, absolute or starting with $HOME/.
fs::path musicFolder() {
    fs::path config = environmentPath("XDG_CONFIG_HOME");
    if (config.empty()) config = home() / ".config";
    std::ifstream dirs(config / "user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        static const std::string key = "XDG_MUSIC_DIR=\"";
        // The length test demands a closing quote besides the one that ends the key; without it
        // the length passed to substr could wrap below zero.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With HOME=/home/u, "$HOME/Music" becomes /home/u/Music; 6 is the length of "$HOME/".
        if (value.rfind("$HOME/", 0) == 0) return home() / value.substr(6);
        if (value == "$HOME") return home();
        if (!value.empty() && value[0] == '/') return value;
    }
    return home();
}

fs::path cacheFolder() {
    const fs::path cache = environmentPath("XDG_CACHE_HOME");
    return (cache.empty() ? home() / ".cache" : cache) / "quorvel";
}

}  // namespace

const Text& downloadFolderName() { return "铃声下载目录"_gbk; }

Places placesFor(const fs::path& programFolder, bool writable) {
    if (writable)
        return {programFolder / systemName(downloadFolderName()),
                programFolder / "data" / "cache.html", true};
    return {musicFolder() / systemName(downloadFolderName()), cacheFolder() / "cache.html", false};
}

const Places& places() {
    static const Places found = [] {
        const fs::path folder = programDir();
        // If the program's folder could not be found the path is empty, access fails, and the
        // user's folders are chosen.
        return placesFor(folder, ::access(folder.c_str(), W_OK) == 0);
    }();
    return found;
}

}  // namespace platform
