#include "maker/suggestion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace maker {

namespace {

// The short-term blocks are 3 s long: the window's first 3 s give no block
// of their own.
constexpr int64_t kBlockSteps = 30;
// A block is loud when its energy is this part of the mean of the window's.
constexpr double kLoudBlock = 0.5;
// 30 s this part of the loudest 30 s's energy are nearly as loud (0.5 dB).
constexpr double kNearlyAsLoud = 0.89;
// A beat begins a loud note when the note is within this many dB of the
// window's median note.
constexpr double kLoudNote = 6;
// The loud passage's first beat is looked for this far before the passage's
// start as its blocks tell it, and this far after.
constexpr double kBeforeStart = 0.5;
constexpr double kAfterStart = 2;
// The end's beat may lie this far from 30 s; farther, no beat is near.
constexpr double kEndReach = 1.5;
// A loud passage shorter than this ends where 30 s do, not where it does.
constexpr double kShortestPassage = 20;

double energyOf(double loudness) {
    return std::isfinite(loudness) ? std::pow(10.0, loudness / 10) : 0;
}

// The part of the song the loudest window lies in, from its blocks: the
// run of loud blocks about the window's first loud one, from the start of
// the run's first block to the end of its last.
Selection loudPassage(const Song& song, int64_t firstBlock, int64_t lastBlock, double threshold,
                      bool back) {
    const auto& loudness = song.shortTermLoudness;
    int64_t first = firstBlock;
    while (first <= lastBlock && energyOf(loudness[size_t(first)]) < threshold) ++first;
    int64_t last = first;
    while (back && first > 0 && energyOf(loudness[size_t(first - 1)]) >= threshold) --first;
    while (last + 1 < int64_t(loudness.size()) && energyOf(loudness[size_t(last + 1)]) >= threshold)
        ++last;
    const int64_t blockFrames = kBlockSteps * kLoudnessStepFrames;
    return {std::max<int64_t>(0, (first + 1) * kLoudnessStepFrames - blockFrames),
            std::min(song.frames, (last + 1) * kLoudnessStepFrames)};
}

}  // namespace

Selection suggestSelection(const Song& song) {
    if (song.frames <= kSuggestedFrames) return {0, song.frames};
    const auto& loudness = song.shortTermLoudness;
    const int64_t windowSteps = kSuggestedFrames / kLoudnessStepFrames;
    const int64_t lastStart = (song.frames - kSuggestedFrames) / kLoudnessStepFrames;
    // Prefix sums of the blocks' energies; the step after step i ends at (i + 1) steps.
    std::vector<double> sums(loudness.size() + 1, 0.0);
    for (size_t i = 0; i < loudness.size(); ++i) sums[i + 1] = sums[i] + energyOf(loudness[i]);
    const auto clampBlock = [&](int64_t block) {
        return std::clamp<int64_t>(block, 0, int64_t(loudness.size()));
    };
    const auto sumOf = [&](int64_t from, int64_t to) {  // blocks [from, to)
        from = clampBlock(from);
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
    const Selection window{startFrame, startFrame + kSuggestedFrames};
    const auto& beats = song.beats;
    if (beats.size() < 2 || song.beatLevels.size() != beats.size() || loudness.empty())
        return onBeats(song, window);

    // The loud passage: its start is where the loudest 30 s begin in the
    // music, which may be a little after the window does (the window takes
    // in the blocks that rise into it).
    const int64_t firstBlock = clampBlock(best + kBlockSteps - 1);
    const int64_t lastBlock = clampBlock(best + windowSteps) - 1;
    if (lastBlock < firstBlock) return onBeats(song, window);
    const double mean = sumOf(firstBlock, lastBlock + 1) / double(lastBlock - firstBlock + 1);
    // A passage that begins before the window does is taken from its start
    // (the chorus from its first note) when 30 s from there are nearly as
    // loud as the loudest.
    Selection passage = loudPassage(song, firstBlock, lastBlock, kLoudBlock * mean, true);
    const int64_t earlier = passage.start / kLoudnessStepFrames;
    if (earlier < best &&
        sumOf(earlier + kBlockSteps - 1, earlier + windowSteps) < kNearlyAsLoud * bestEnergy)
        passage = loudPassage(song, firstBlock, lastBlock, kLoudBlock * mean, false);

    // The first beat near the passage's start that begins a loud note: the
    // chorus's first, never a beat of the quiet part before it nor one in
    // a note's decay.
    std::vector<float> levels;
    for (size_t i = 0; i < beats.size(); ++i)
        if (beats[i] >= window.start && beats[i] < window.end && std::isfinite(song.beatLevels[i]))
            levels.push_back(song.beatLevels[i]);
    if (levels.empty()) return onBeats(song, window);
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    const double loudNote = levels[levels.size() / 2] - kLoudNote;
    const int64_t from = passage.start - frameAt(kBeforeStart);
    const int64_t to = passage.start + frameAt(kAfterStart);
    size_t first = size_t(std::lower_bound(beats.begin(), beats.end(), std::max<int64_t>(0, from)) -
                          beats.begin());
    while (first < beats.size() && beats[first] <= to &&
           !(std::isfinite(song.beatLevels[first]) && song.beatLevels[first] >= loudNote))
        ++first;
    if (first >= beats.size() || beats[first] > to) return onBeats(song, window);
    const int64_t start = beats[first];

    // The end: the beat nearest to 30 s on, inside the passage (when the
    // passage is long enough to hold most of 30 s) and inside the song.
    const int64_t target = start + kSuggestedFrames;
    const int64_t limit = passage.end - start >= frameAt(kShortestPassage)
                              ? std::min(passage.end, song.frames)
                              : song.frames;
    const auto after = std::upper_bound(beats.begin() + long(first) + 1, beats.end(), limit);
    if (after == beats.begin() + long(first) + 1) return onBeats(song, window);
    auto end = std::lower_bound(beats.begin() + long(first) + 1, after, target);
    if (end == after ||
        (end != beats.begin() + long(first) + 1 && target - *(end - 1) <= *end - target))
        --end;
    if (std::abs(*end - target) > frameAt(kEndReach) && limit == song.frames)
        return onBeats(song, window);
    return {start, *end};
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
