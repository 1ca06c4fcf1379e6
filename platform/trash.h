// The desktop's trash, where every Linux desktop's file manager looks: a
// file on the file system of the user's data folder goes to
// $XDG_DATA_HOME/Trash (made, mode 0700, when missing), a file on another
// file system to the trash at the top of that file system
// ($topdir/.Trash/$uid under an administrator's sticky .Trash, else
// $topdir/.Trash-$uid). Each trashed file has its record in the trash's
// info/ folder, which file managers read to show and restore it. A file is
// only ever renamed into the trash, never copied, and nothing is written
// outside the trash: a path that is not absolute (an XDG_DATA_HOME of
// "share") is not a trash.
#pragma once

#include "base/error.h"

#include <filesystem>

namespace platform {

enum class TrashFault {
    gone,     // the file is not there
    noTrash,  // no trash could be had for the file's file system
    failed,   // the trash is there but the file could not be moved into it
};

// Where the file is now, in the trash's files/ folder; or why it is not
// there, as a sentence ("此文件已不在文件夹中。").
using Trashed = base::Result<std::filesystem::path, TrashFault>;

// The error of that kind, with its sentence.
[[nodiscard]] base::Error<TrashFault> trashFailure(TrashFault fault);

// Moves the file (or a link, as itself) into the trash of its file system,
// under its own name or, when the trash holds that name already, a numbered
// one. Trashed only once the file is seen in the trash's files/ folder.
// The trash of the user's data folder is found from XDG_DATA_HOME, else
// HOME.
[[nodiscard]] Trashed moveToTrash(const std::filesystem::path& file);

}  // namespace platform
