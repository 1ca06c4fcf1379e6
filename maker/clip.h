// The clip: the selection's samples, cut exactly, faded in and out, and
// brought to the loudness a phone wants. A clip is a recipe over the song's
// own samples, rendered a part at a time as the meters and the encoder ask
// for it, so that a long selection costs no copy of itself.
#pragma once

#include "maker/result.h"
#include "maker/song.h"

#include <optional>
#include <stop_token>
#include <vector>

namespace maker {

struct ClipSettings {
    double fadeIn = 0.5;   // seconds, 0 for none
    double fadeOut = 1.5;  // seconds, 0 for none
    // The integrated loudness to reach (LUFS), or none to leave the level alone.
    std::optional<double> loudness = -14.0;
    // The highest true peak allowed (dBTP) when the loudness is set, and
    // how far below it the gain leaves the clip's own (see below).
    double truePeakLimit = -1.0;
    double truePeakHeadroom = 0.5;
};

// The lossy encoders move the peaks a little; the first gain leaves this
// much below the limit, and the encoded file, measured, is corrected once.
// A WAV holds the samples as rendered: it needs only the meters' own margin.
constexpr double kTruePeakHeadroom = 0.5;
constexpr double kExactTruePeakHeadroom = 0.15;

// The longest fade, in seconds.
constexpr double kLongestFadeSeconds = 10;

// A ringtone is at least 1 s long.
constexpr int64_t kShortestClipFrames = kSampleRate;

// The file's loudness may miss the target by this much (LU) before the
// encoded file is corrected, or a target out of reach is said to be missed.
constexpr double kLoudnessTolerance = 0.1;

struct Level {
    double loudness = 0;  // integrated, LUFS (-HUGE_VAL for silence)
    double truePeak = 0;  // dBTP
};

class Clip {
public:
    // The song's samples are read, not copied: the song outlives the clip.
    Clip(const Song& song, Selection selection, int64_t fadeInFrames, int64_t fadeOutFrames);

    int channels() const { return song_->channels; }
    int64_t frames() const { return selection_.frames(); }
    int64_t fadeInFrames() const { return fadeIn_; }
    int64_t fadeOutFrames() const { return fadeOut_; }

    // The gain in dB applied to every sample (0 until set).
    double gain() const { return gain_; }
    void setGain(double decibels);

    // Frames [from, from + count) of the clip, interleaved, into `out`.
    void render(int64_t from, int64_t count, float* out) const;
    // The whole clip at once.
    std::vector<float> samples() const;

    // Measured only when a loudness is asked for:
    Level before;  // the faded clip before the gain
    Level after;   // as it will be written
    // What was asked for: the loudness, none to leave the level alone, and
    // the true peak's limit.
    std::optional<double> target;
    double truePeakLimit = -1.0;

private:
    float fadeAt(int64_t frame) const;

    const Song* song_;
    Selection selection_;
    int64_t fadeIn_ = 0;
    int64_t fadeOut_ = 0;
    double gain_ = 0;
    float factor_ = 1;
};

// Checks that the selection is inside the song's kept frames and not empty.
Status checkSelection(const Song& song, Selection selection);

// Checks that a clip of `frames` is at least kShortestClipFrames long.
Status checkShortest(int64_t frames);

// The clip of the selection, measured when a loudness is asked for. A stop
// asked on `stop` ends the measuring soon, with a failure that says so.
Result<Clip> makeClip(const Song& song, Selection selection, const ClipSettings& settings,
                      std::stop_token stop = {});

// Measures the clip as it is (its gain included) with libebur128.
Result<Level> measureLevel(const Clip& clip, std::stop_token stop = {});

}  // namespace maker
