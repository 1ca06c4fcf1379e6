// A row's files moved to the desktop's trash: a ringtone alone; a stopped
// download's work file first, then its record, and what is said is what
// happened to both files.
#pragma once

#include "base/error.h"
#include "browser/ringtones/ringtone_folder.h"
#include "platform/trash.h"

#include <filesystem>
#include <functional>

namespace ringtones {

enum class RowTrashFault {
    fileNotTrashed,    // the ringtone or the work file did not go: its row stays
    recordNotTrashed,  // the work file went, but its record stayed in the folder
};

// Done when every file of the row went (a record that vanished meanwhile
// included); else which stayed, and the sentence for the note line.
using RowTrashed = base::Status<RowTrashFault>;

using MoveToTrash = std::function<platform::Trashed(const std::filesystem::path&)>;

// Moves the row's file, and a stopped download's record after it, by move
// (the desktop's trash unless a test gives its own): the record is tried
// only once its work file is in the trash. A download under way is the
// caller's to refuse.
[[nodiscard]] RowTrashed trashRow(const Row& row, const MoveToTrash& move = platform::moveToTrash);

// Whether the row's file went, so that its row goes.
[[nodiscard]] bool fileTrashed(const RowTrashed& trashed);

}  // namespace ringtones
