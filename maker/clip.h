// The clip: the selection's samples, cut exactly, faded in and out, and
// brought to the loudness a phone wants.
#pragma once

#include "maker/result.h"
#include "maker/song.h"

#include <optional>
#include <vector>

namespace maker {

struct ClipSettings {
    double fadeIn = 0.5;   // seconds, 0 for none
    double fadeOut = 1.5;  // seconds, 0 for none
    // The integrated loudness to reach (LUFS), or none to leave the level alone.
    std::optional<double> loudness = -14.0;
    // The highest true peak allowed (dBTP) when the loudness is set.
    double truePeakLimit = -1.0;
};

// The lossy encoders move the peaks a little; the gain leaves this much
// below the limit so that the file itself stays under it.
constexpr double kTruePeakHeadroom = 0.5;

struct Level {
    double loudness = 0;  // integrated, LUFS (-HUGE_VAL for silence)
    double truePeak = 0;  // dBTP
};

struct Clip {
    int channels = 0;
    std::vector<float> samples;  // interleaved, at kSampleRate
    // Measured only when a loudness is asked for:
    Level before;     // the faded clip before the gain
    double gain = 0;  // dB, applied
    Level after;      // as it will be written

    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

// Checks that the selection is inside the song's kept frames and not empty.
Status checkSelection(const Song& song, Selection selection);

Result<Clip> makeClip(const Song& song, Selection selection, const ClipSettings& settings);

// Measures interleaved float frames with libebur128.
Result<Level> measureLevel(const std::vector<float>& samples, int channels);

}  // namespace maker
