// Giving a finished file its name without ever replacing another file: the
// one rule of Download's engine, the ringtone maker and Quorvel's renames.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace storing {

// The longest name a folder entry may have, in bytes.
inline constexpr size_t kNameMax = NAME_MAX;

// Renames `from` (relative to the folder descriptor fromFolder, or AT_FDCWD)
// to `to`, only while `to` is free: renameat2 with RENAME_NOREPLACE, or, on a
// file system without the flag, a hard link (made only under a free name)
// and then the old name's unlink. 0 on success; else the error, also left in
// errno: EEXIST when the name is taken. A failed unlink takes the link back.
[[nodiscard]] int renameWithoutReplacing(int fromFolder, const char* from, int toFolder,
                                         const char* to);

// The name's numbered form for number 2 and on: "NAME (2).EXT", the number
// before the extension, or after the name when it has none (".hidden" has
// none). The name itself for number 1. A form too long for the file system
// has its stem cut, never inside a UTF-8 character.
[[nodiscard]] std::string numberedName(const std::string& name, int number);

}  // namespace storing
