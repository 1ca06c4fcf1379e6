// Files and directories. Paths are the system's own (bytes as the file system
// holds them); a name that the program builds as a text becomes a path
// component through systemName, and nowhere else.
#pragma once

#include "platform/text.h"

#include <filesystem>

namespace platform {

// The directory of the running program.
[[nodiscard]] std::filesystem::path programDir();

// The system's (UTF-8) name for a GBK text, such as a folder or file name.
[[nodiscard]] std::filesystem::path systemName(const Text& name);

[[nodiscard]] bool isDirectory(const std::filesystem::path& path);

// Creates one directory level with default permissions.
[[nodiscard]] bool createDirectory(const std::filesystem::path& path);

// Writes the bytes as the whole file, creating it or truncating the old one.
// The file is held exclusively while it is written: a writer that finds it held
// fails instead of mixing its bytes in.
[[nodiscard]] bool writeFile(const std::filesystem::path& path, const Bytes& bytes);

// The whole file; no bytes when it cannot be opened or read.
[[nodiscard]] Bytes readFile(const std::filesystem::path& path);

[[nodiscard]] bool deleteFile(const std::filesystem::path& path);

// The name up to its first NUL with every character that a file name of the
// program cannot hold (backslash, slash, colon, asterisk, question mark,
// double quote, less-than, greater-than, vertical bar, the control characters
// 0x01 to 0x1F, and a byte the code page does not define, such as a lone lead
// byte) replaced by "_". The rule works on GBK characters: the second byte of
// a double-byte character is never taken for one of these.
[[nodiscard]] Text safeFileName(const Text& name);

// Renames a file within its file system, failing instead of replacing a file
// that holds the new name already. errno tells why it failed.
[[nodiscard]] bool renameWithoutReplacing(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

}  // namespace platform
