// A row's files moved to the desktop's trash: a ringtone alone; a stopped
// download's work file first, then its record, each step's outcome kept, so
// that what is said is what happened to both files.
#pragma once

#include "browser/ringtones/ringtone_folder.h"
#include "platform/text.h"
#include "platform/trash.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace ringtones {

struct RowTrashed {
    // The ringtone, or the download's work file.
    platform::TrashOutcome file = platform::TrashOutcome::failed;
    // A stopped download's record: tried only once its work file is in the
    // trash; none when there was no record to move.
    std::optional<platform::TrashOutcome> record;
    // Whether the row's file went, so that its row goes.
    [[nodiscard]] bool fileTrashed() const { return file == platform::TrashOutcome::trashed; }
};

using MoveToTrash = std::function<platform::Trashed(const std::filesystem::path&)>;

// Moves the row's file, and a stopped download's record after it, by move
// (the desktop's trash unless a test gives its own). A download under way
// is the caller's to refuse.
[[nodiscard]] RowTrashed trashRow(const Row& row, const MoveToTrash& move = platform::moveToTrash);

// The sentence for the note line; empty when every file went.
[[nodiscard]] platform::Text trashMessage(const RowTrashed& trashed);

}  // namespace ringtones
