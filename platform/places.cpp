#include "platform/places.h"

#include "platform/files.h"

namespace platform {

const Text& downloadFolderName() { return "铃声下载目录"_gbk; }

std::filesystem::path downloadDir() { return programDir() / systemName(downloadFolderName()); }

std::filesystem::path listingCacheFile() { return programDir() / "data" / "cache.html"; }

}  // namespace platform
