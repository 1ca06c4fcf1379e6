// Files and directories. Paths are GBK texts; they are converted to the
// system's UTF-8 names here and nowhere else.
#pragma once

#include "platform/text.h"

namespace platform {

// The directory of the running program, without a trailing slash.
[[nodiscard]] Text programDir();

// The system's (UTF-8) name for a GBK path.
[[nodiscard]] std::string systemPath(const Text& path);

[[nodiscard]] bool isDirectory(const Text& path);

// Creates one directory level with default permissions.
[[nodiscard]] bool createDirectory(const Text& path);

// Writes the bytes as the whole file, creating it or truncating the old one.
// The file is held exclusively while it is written: a writer that finds it held
// fails instead of mixing its bytes in.
[[nodiscard]] bool writeFile(const Text& path, const ByteSet& bytes);

// The whole file; no bytes when it cannot be opened or read.
[[nodiscard]] ByteSet readFile(const Text& path);

[[nodiscard]] bool deleteFile(const Text& path);

}  // namespace platform
