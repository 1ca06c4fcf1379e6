// The first selection offered: the part of kSuggestedFrames whose
// short-term loudness is highest (usually the chorus), or the whole song
// when it is shorter.
#pragma once

#include "maker/song.h"

namespace maker {

constexpr int64_t kSuggestedFrames = int64_t(kSampleRate) * 30;

// On a song with a steady beat the suggestion starts on a beat and ends on
// one, as near to kSuggestedFrames as whole beats allow.
Selection suggestSelection(const Song& song);

// The selection moved onto the song's beats (unchanged without them): the
// start to its nearest beat, the end to the beat nearest to the same length.
Selection onBeats(const Song& song, Selection selection);

}  // namespace maker
