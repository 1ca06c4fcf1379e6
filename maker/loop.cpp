/*
 * Builds the sound of a ringtone repeating, and looks for the end that makes the repeat least
 * audible. smoothLoopEnd takes the quarter second after the selection's start as a Sound, takes
 * another after each candidate beat, and keeps the beat whose Sound correlates best. The idea is
 * that on a repeat the start is heard in place of what followed the end, so the two should be
 * alike. ringSamples is independent of that search and works on a rendered clip.
 */
#include "maker/loop.h"

#include <algorithm>
#include <cmath>

namespace maker {

namespace {

// The audio compared after each candidate: a quarter second, as loudness in
// 5 ms steps (what the ear follows over a seam) and as samples.
constexpr int64_t kCompareFrames = kSampleRate / 4;
constexpr int64_t kEnvelopeStep = kSampleRate / 200;

// The mono sample at a frame of the song's kept part (0 outside it).
float monoAt(const Song& song, int64_t frame) {
    // Frames are counted from the song's beginning, but the samples begin at keptStart.
    const int64_t at = frame - song.keptStart;
    if (at < 0 || at >= song.keptFrames()) return 0;
    float sum = 0;
    for (int c = 0; c < song.channels; ++c) sum += song.samples[size_t(at * song.channels + c)];
    return sum / float(song.channels);
}

// Pearson's correlation, from -1 to 1: {1, 2, 3} and {2, 4, 6} give 4 / sqrt(2 * 8) = 1, so a
// difference in volume alone costs nothing. Both vectors must have the same length and not be
// empty. A constant one, such as silence, gives 0 instead of a division by zero.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0, ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

struct Sound {
    std::vector<double> samples, envelope;
};

Sound soundAfter(const Song& song, int64_t frame) {
    Sound sound;
    sound.samples.resize(size_t(kCompareFrames));
    for (int64_t i = 0; i < kCompareFrames; ++i) sound.samples[size_t(i)] = monoAt(song, frame + i);
    for (int64_t step = 0; step + kEnvelopeStep <= kCompareFrames; step += kEnvelopeStep) {
        double energy = 0;
        for (int64_t i = step; i < step + kEnvelopeStep; ++i)
            energy += sound.samples[size_t(i)] * sound.samples[size_t(i)];
        // The root mean square of one step.
        sound.envelope.push_back(std::sqrt(energy / double(kEnvelopeStep)));
    }
    return sound;
}

}  // namespace

std::vector<int16_t> ringSamples(const Clip& clip, int times, int64_t gapFrames) {
    const int channels = clip.channels();
    const int64_t frames = clip.frames();
    // With 100 frames, a gap of 50 and 3 times this is 400 frames, and the copies start at 0, 150
    // and 300. The zeros are the silence between them. `times` has to be at least 1.
    std::vector<int16_t> out(size_t((frames * times + gapFrames * (times - 1)) * channels), 0);
    std::vector<float> rendered(size_t(frames * channels));
    clip.render(0, frames, rendered.data());
    for (int t = 0; t < times; ++t) {
        int16_t* to = out.data() + (frames + gapFrames) * t * channels;
        for (size_t i = 0; i < rendered.size(); ++i)
            to[i] = int16_t(std::clamp(std::lrint(double(rendered[i]) * 32768.0), -32768L, 32767L));
    }
    return out;
}

std::optional<int64_t> smoothLoopEnd(const Song& song, Selection selection) {
    const Sound start = soundAfter(song, selection.start);
    std::optional<int64_t> best;
    double bestScore = -2;
    const auto& beats = song.beats;
    // The binary search relies on the beats being in ascending order. Both edges of the window
    // count as inside.
    for (auto at = std::lower_bound(beats.begin(), beats.end(), selection.end - kLoopSearchFrames);
         at != beats.end() && *at <= selection.end + kLoopSearchFrames; ++at) {
        if (*at - selection.start < kShortestClipFrames || *at > song.frames) continue;
        const Sound after = soundAfter(song, *at);
        const double score =
            correlation(start.envelope, after.envelope) + correlation(start.samples, after.samples);
        // The nearer of two equal seams: the selection changes least.
        if (score > bestScore + 1e-9 ||
            (std::abs(score - bestScore) <= 1e-9 && best &&
             std::abs(*at - selection.end) < std::abs(*best - selection.end))) {
            bestScore = score;
            best = *at;
        }
    }
    return best;
}

}  // namespace maker
