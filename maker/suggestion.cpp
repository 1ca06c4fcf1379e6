#include "maker/suggestion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace maker {

namespace {

// The short-term blocks are 3 s long: the window's first 3 s give no block
// of their own.
constexpr int64_t kBlockSteps = 30;

}  // namespace

Selection suggestSelection(const Song& song) {
    if (song.frames <= kSuggestedFrames) return {0, song.frames};
    const auto& loudness = song.shortTermLoudness;
    const int64_t windowSteps = kSuggestedFrames / kLoudnessStepFrames;
    const int64_t lastStart = (song.frames - kSuggestedFrames) / kLoudnessStepFrames;
    // Prefix sums of the blocks' energies; the step after step i ends at (i + 1) steps.
    std::vector<double> sums(loudness.size() + 1, 0.0);
    for (size_t i = 0; i < loudness.size(); ++i)
        sums[i + 1] = sums[i] + (std::isfinite(loudness[i]) ? std::pow(10.0, loudness[i] / 10) : 0);
    const auto sumOf = [&](int64_t from, int64_t to) {  // blocks [from, to)
        from = std::clamp<int64_t>(from, 0, int64_t(loudness.size()));
        to = std::clamp<int64_t>(to, from, int64_t(loudness.size()));
        return sums[size_t(to)] - sums[size_t(from)];
    };
    int64_t best = 0;
    double bestEnergy = -1;
    for (int64_t start = 0; start <= lastStart; ++start) {
        // The blocks that lie wholly inside [start, start + windowSteps).
        const double energy = sumOf(start + kBlockSteps - 1, start + windowSteps);
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    const int64_t startFrame = best * kLoudnessStepFrames;
    return onBeats(song, {startFrame, startFrame + kSuggestedFrames});
}

Selection onBeats(const Song& song, Selection selection) {
    const auto& beats = song.beats;
    if (beats.size() < 2) return selection;
    // The start on the beat nearest to it, the end on the beat that makes
    // the length nearest to what it was: whole beats.
    const auto nearest = [&](int64_t frame, int64_t from) {
        auto at = std::lower_bound(beats.begin() + from, beats.end(), frame);
        if (at == beats.end()) return int64_t(beats.size()) - 1;
        if (at != beats.begin() + from && frame - *(at - 1) <= *at - frame) --at;
        return int64_t(at - beats.begin());
    };
    const int64_t first = nearest(selection.start, 0);
    const int64_t start = beats[size_t(first)];
    if (first + 1 >= int64_t(beats.size())) return selection;
    const int64_t last = nearest(start + selection.frames(), first + 1);
    const int64_t end = beats[size_t(last)];
    if (end <= start || end > song.frames) return selection;
    return {start, end};
}

}  // namespace maker
