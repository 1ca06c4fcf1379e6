// Renaming a ringtone in 我的铃声: the file-name rule, and a rename that
// never replaces another file.
#pragma once

#include "base/error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ringtones {

enum class RenameFault {
    emptyName,   // nothing left after the rule
    hiddenName,  // a name that starts with "." would leave the list
    taken,       // a file holds the name already; it is left alone
    tooLong,
    gone,    // the file is not there any more
    failed,  // the folder cannot be written, or another error
};

// The file's path afterwards (`from` itself when the name is the same), or
// why it kept its name, as a sentence.
using Renamed = base::Result<std::filesystem::path, RenameFault>;

// Renames a ringtone within its folder to a name in the file system's own
// bytes (UTF-8), under the program's one file-name rule (base::safeFileName),
// neither hidden nor empty; an existing file is never replaced.
[[nodiscard]] Renamed renameRingtone(const std::filesystem::path& from, std::string_view utf8Name);

}  // namespace ringtones
