// What the maker hears in a song, as one JSON object for scripts and tests:
//   {"tempo": 112.000, "beats": [0.270, 0.806, …], "steady": true,
//    "suggestion": {"start": 17.140, "end": 47.140}, "loudness": -15.200,
//    "duration": 215.000}
// in seconds (and beats a minute, LUFS), three decimals. Without a steady
// beat the tempo is 0 and the beats are none; a song without sound has a
// loudness of null.
#pragma once

#include "maker/result.h"
#include "maker/song.h"

#include <filesystem>
#include <string>

namespace maker {

// The song's integrated loudness (LUFS) from its short-term blocks, gated as
// an integrated measure is (absolute at -70 LUFS, relative 10 LU below the
// blocks' mean), or -HUGE_VAL for silence.
[[nodiscard]] double integratedLoudness(const Song& song);

// The object for a decoded song (its beats and loudness found) and the
// selection suggested for it; one line, no newline at its end.
[[nodiscard]] std::string analysisJson(const Song& song, Selection suggestion);

// Decodes the file (no samples kept) and gives its object, or the reason,
// in Chinese, that it cannot be read.
[[nodiscard]] Result<std::string> analyseFile(const std::filesystem::path& path);

}  // namespace maker
