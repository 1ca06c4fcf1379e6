// The waveform's min/max pyramid: level 0 holds the lowest and highest
// sample (of any channel) of every kBucketFrames frames, each level above
// merges two buckets of the one below. A column of any width is read from
// the level whose buckets just fit in it, so zooming and scrolling never
// go back to the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maker {

class Waveform {
public:
    static constexpr int kBucketFrames = 64;

    struct Span {
        int16_t low = 0;
        int16_t high = 0;
    };

    // Adds interleaved frames; the last partial bucket waits for finish().
    void add(const int16_t* samples, int64_t frames, int channels);
    void finish();

    int64_t frames() const { return frames_; }
    int levels() const { return int(levels_.size()); }
    const std::vector<Span>& level(int index) const { return levels_[std::size_t(index)]; }

    // The span of each of `count` equal columns over [first, last) frames;
    // a column past the song's end is {0, 0}.
    std::vector<Span> columns(int64_t first, int64_t last, int count) const;

private:
    std::vector<std::vector<Span>> levels_{1};
    Span pending_{};
    int pendingFrames_ = 0;
    int64_t frames_ = 0;
};

}  // namespace maker
