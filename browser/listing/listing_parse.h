// The rows of a listing page: the listing pattern matched on the page's
// bytes as they came, and only the groups that the song list shows turned
// into texts.
#pragma once

#include "browser/listing/listing_window.h"
#include "platform/text.h"

#include <optional>
#include <string_view>
#include <vector>

namespace listing {

// The rows of a fetched page (UTF-8), in page order: the same rows as
// rowsOfPageText(utf8ToGbkText(page)) gives, without decoding the page. Empty
// (no value) where that way cannot run the pattern (the regex object's
// budget).
[[nodiscard]] std::optional<std::vector<SongRow>> rowsOfPage(std::string_view page);

// The rows that a pattern's matches give over a decoded page, through the
// regex matcher: name (kNameGroup), singer (kSingerGroup), duration
// (kDurationGroup), play count (kPlayCountGroup), id (kSwitchIdGroup). Empty (no value) when the
// pattern cannot be compiled or run.
[[nodiscard]] std::optional<std::vector<SongRow>> rowsOfPageText(const Text& pattern,
                                                                 Text pageText);

}  // namespace listing
