// Renaming a ringtone in 我的铃声: the file-name rule, and a rename that
// never replaces another file.
#pragma once

#include "platform/text.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ringtones {

enum class RenameOutcome {
    renamed,
    unchanged,   // the same name
    emptyName,   // nothing left after the rule
    hiddenName,  // a name that starts with "." would leave the list
    taken,       // a file holds the name already; it is left alone
    tooLong,
    gone,    // the file is not there any more
    failed,  // the folder cannot be written, or another error
};

struct Renamed {
    RenameOutcome outcome = RenameOutcome::failed;
    std::filesystem::path path;  // the new path when renamed
};

// Renames a ringtone within its folder to a name in the file system's own
// bytes (UTF-8), under the program's one file-name rule (base::safeFileName),
// neither hidden nor empty; an existing file is never replaced.
[[nodiscard]] Renamed renameRingtone(const std::filesystem::path& from, std::string_view utf8Name);

// A sentence for an outcome other than renamed and unchanged.
[[nodiscard]] platform::Text renameMessage(RenameOutcome outcome);

}  // namespace ringtones
