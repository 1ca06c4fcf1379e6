// The song's beats, found once the whole song is heard: aubio gives the
// onsets and the onset envelope as the song is decoded; at the end the tempo
// comes from the envelope's autocorrelation over the whole song, the level a
// listener taps is chosen among its halves and doubles, and the beats are
// placed by dynamic programming over the envelope (so that a tempo that
// drifts is followed), each then moved onto the onset it marks. A song with
// no steady beat (speech, free time, noise) has none, so that nothing snaps
// to beats that are not there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace maker {

struct Beats {
    std::vector<int64_t> frames;  // in order; empty without a steady beat
    double tempo = 0;             // beats a minute, 0 without a steady beat
    // For each beat, the level (dB below full scale) of the note that begins
    // on it, or -HUGE_VAL where none begins there (a rest, a note's decay).
    std::vector<float> levels;
};

// Fed the song's frames in order (16-bit, interleaved), on the decoder's
// analysis thread.
class BeatTracker {
public:
    explicit BeatTracker(int sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    [[nodiscard]] bool ready() const { return state_ != nullptr; }
    void add(const int16_t* samples, int64_t frames, int channels);
    // The beats of everything added, kept only when they are steady.
    [[nodiscard]] Beats finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The part of the onsets between beats (not on one) that fall on the
// beats' halves or thirds; 1 when nearly every onset is a beat.
[[nodiscard]] double onsetsOnBeats(const std::vector<int64_t>& beats,
                                   const std::vector<int64_t>& onsets);

// Whether beats at these frames are steady: enough of them, at a tempo a
// song has, most gaps like the one before, and the song's onsets on their
// grid.
[[nodiscard]] bool steadyBeats(const std::vector<int64_t>& beats,
                               const std::vector<int64_t>& onsets, int sampleRate);

// The beat nearest to `frame` no farther than `reach` frames, or none.
// Header-only: the waveform view, which links none of the maker, snaps by it.
[[nodiscard]] inline std::optional<int64_t> nearestBeat(const std::vector<int64_t>& beats,
                                                        int64_t frame, int64_t reach) {
    const auto after = std::lower_bound(beats.begin(), beats.end(), frame);
    std::optional<int64_t> best;
    if (after != beats.end()) best = *after;
    if (after != beats.begin()) {
        const int64_t before = *(after - 1);
        if (!best || frame - before <= *best - frame) best = before;
    }
    if (!best || (*best > frame ? *best - frame : frame - *best) > reach) return std::nullopt;
    return best;
}

}  // namespace maker
