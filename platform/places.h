// Where the two programs keep their files. The folder names are texts of the
// program, joined to the system's own paths.
//
// A program folder that the user can write to holds them, as the program's
// own places: the download folder and data/cache.html beside the programs.
// Installed where an ordinary user cannot write (under /usr or /opt), the
// download folder goes to the user's music folder (XDG_MUSIC_DIR of the
// user's user-dirs.dirs, else the home folder) and the cache file to
// $XDG_CACHE_HOME/quorvel/. Quorvel and Download follow the same rule.
#pragma once

#include "platform/text.h"

#include <filesystem>

namespace platform {

// "铃声下载目录": the name of the folder that receives the ringtones.
[[nodiscard]] const Text& downloadFolderName();

struct Places {
    std::filesystem::path downloadDir;       // Quorvel makes it; Download fills it
    std::filesystem::path listingCacheFile;  // Quorvel's listing cache file
    bool inProgramFolder = true;             // the program's own places
};

// The rule, for a program folder and whether the user can write to it; the
// user's folders come from HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME.
[[nodiscard]] Places placesFor(const std::filesystem::path& programFolder, bool writable);

// The places of the running program.
[[nodiscard]] const Places& places();

[[nodiscard]] inline std::filesystem::path downloadDir() { return places().downloadDir; }
[[nodiscard]] inline std::filesystem::path listingCacheFile() { return places().listingCacheFile; }

}  // namespace platform
