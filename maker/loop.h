// The ringtone as a phone plays it: the clip over and over with a pause
// between, and the end that makes the repeat's seam smoothest.
#pragma once

#include "maker/clip.h"
#include "maker/song.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace maker {

// A phone rings the tone three times, about a second apart.
constexpr int kRingTimes = 3;
constexpr int64_t kRingGapFrames = kSampleRate;

// The clip (its fades and gain as it will be saved) `times` times with
// `gapFrames` of silence between, as 16-bit interleaved samples, rounded as
// the WAV encoder rounds them.
std::vector<int16_t> ringSamples(const Clip& clip, int times = kRingTimes,
                                 int64_t gapFrames = kRingGapFrames);

// Of the song's beats near the selection's end (within kLoopSearchFrames,
// leaving at least 1 s), the one whose following audio is most like the
// audio at the selection's start: the end whose repeat joins best. None
// without beats there.
constexpr int64_t kLoopSearchFrames = kSampleRate * 3;
std::optional<int64_t> smoothLoopEnd(const Song& song, Selection selection);

}  // namespace maker
