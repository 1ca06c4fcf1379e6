// The first selection offered: the part of kSuggestedFrames whose
// short-term loudness is highest (usually the chorus), or the whole song
// when it is shorter.
#pragma once

#include "maker/song.h"

namespace maker {

constexpr int64_t kSuggestedFrames = int64_t(kSampleRate) * 30;

Selection suggestSelection(const Song& song);

}  // namespace maker
