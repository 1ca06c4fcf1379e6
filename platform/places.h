// Where the two programs keep their files. The folder names are texts of the
// program, joined to the program folder's own path.
#pragma once

#include "platform/text.h"

#include <filesystem>

namespace platform {

// "铃声下载目录": the name of the folder that receives the ringtones.
[[nodiscard]] const Text& downloadFolderName();

// The download folder: the program folder followed by its name. Quorvel
// makes it; Download stores the ringtones in it.
[[nodiscard]] std::filesystem::path downloadDir();

// Quorvel's listing cache file: "data/cache.html" in the program folder.
[[nodiscard]] std::filesystem::path listingCacheFile();

}  // namespace platform
