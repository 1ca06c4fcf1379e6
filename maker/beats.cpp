#include "maker/beats.h"

#include <aubio/aubio.h>

#include <cmath>

namespace maker {

namespace {

// The tracker hears the song at a quarter of its rate (each four frames
// averaged, 11 kHz at 44.1 kHz): where kicks and snares are, at a quarter
// of the work. Its hop is 11.6 ms and its window twice that.
constexpr int kDecimation = 4;
constexpr uint_t kWindow = 256;
constexpr uint_t kHop = 128;
// Far below a 16-bit sample's step (-120 dBFS): keeps aubio's silence gate,
// which drops beats and onsets in digital silence, from dropping the beats
// between a click track's clicks.
constexpr float kDither = 1e-6f;
// A beat takes the onset nearest to it within this part of the beat's
// period: the tracker's beats keep the tempo but drift by up to a tenth of
// a second, and an off-beat lies half a period away.
constexpr double kOnsetReach = 0.25;
// In a steady song: the part of the onsets between beats that fall on
// their grid, the part of the gaps within kHeldGap of the one before, and
// the part of the beats that an onset marks.
constexpr double kOnBeats = 0.7;
constexpr double kHeld = 0.7;
constexpr double kHeldGap = 0.1;
constexpr double kMarked = 0.25;  // the part of the beats on an onset

}  // namespace

struct BeatTracker::State {
    aubio_tempo_t* tempo = nullptr;
    aubio_onset_t* onset = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    uint_t filled = 0;
    float pending = 0;
    int paired = 0;
    uint_t lastBeat = 0;
    int64_t fed = 0;
    int sampleRate = 0;
    std::vector<int64_t> beats;
    std::vector<int64_t> onsets;

    ~State() {
        if (tempo) del_aubio_tempo(tempo);
        if (onset) del_aubio_onset(onset);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
    }
};

BeatTracker::BeatTracker(int sampleRate) : state_(std::make_unique<State>()) {
    state_->sampleRate = sampleRate;
    const auto heard = uint_t(sampleRate / kDecimation);
    state_->tempo = new_aubio_tempo("default", kWindow, kHop, heard);
    state_->onset = new_aubio_onset("default", kWindow, kHop, heard);
    state_->in = new_fvec(kHop);
    state_->out = new_fvec(1);
    if (!state_->tempo || !state_->onset || !state_->in || !state_->out) {
        state_.reset();
        return;
    }
    aubio_tempo_set_silence(state_->tempo, -200);
    aubio_onset_set_silence(state_->onset, -200);
    // The onset's own delay puts it a hop early (measured on clicks: 13 to 18 ms).
    aubio_onset_set_delay(state_->onset, aubio_onset_get_delay(state_->onset) - kHop);
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::add(const int16_t* samples, int64_t frames, int channels) {
    if (!state_) return;
    State& s = *state_;
    const float scale = 1.0f / (32768.0f * float(channels) * kDecimation);
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) s.pending += samples[f * channels + c];
        if (++s.paired < kDecimation) continue;
        s.paired = 0;
        s.in->data[s.filled++] = s.pending * scale + ((s.fed++ & 1) ? kDither : -kDither);
        s.pending = 0;
        if (s.filled < kHop) continue;
        s.filled = 0;
        aubio_tempo_do(s.tempo, s.in, s.out);
        // A beat moves the last beat's place (the output's flag is 0 for a
        // beat that falls on a hop's first sample).
        if (const uint_t last = aubio_tempo_get_last(s.tempo); last != s.lastBeat) {
            s.lastBeat = last;
            const int64_t at = int64_t(last) * kDecimation;
            if (s.beats.empty() || at > s.beats.back()) s.beats.push_back(at);
        }
        aubio_onset_do(s.onset, s.in, s.out);
        if (s.out->data[0] != 0)
            s.onsets.push_back(int64_t(aubio_onset_get_last(s.onset)) * kDecimation);
    }
}

Beats BeatTracker::finish() {
    if (!state_ || state_->beats.size() < 2) return {};
    const auto& tracked = state_->beats;
    Beats beats;
    const auto reach = int64_t(kOnsetReach * double(tracked.back() - tracked.front()) /
                               double(tracked.size() - 1));
    for (const int64_t at : tracked) {
        const int64_t beat = nearestBeat(state_->onsets, at, reach).value_or(at);
        if (beats.frames.empty() || beat > beats.frames.back()) beats.frames.push_back(beat);
    }
    if (!steadyBeats(beats.frames, state_->onsets, state_->sampleRate)) return {};
    const double seconds = double(beats.frames.back() - beats.frames.front()) / state_->sampleRate /
                           double(beats.frames.size() - 1);
    beats.tempo = 60 / seconds;
    return beats;
}

double onsetsOnBeats(const std::vector<int64_t>& beats, const std::vector<int64_t>& onsets) {
    // Where each onset between two beats falls: a steady song's notes come
    // on the halves or thirds of its beats; free time's anywhere. Onsets
    // that are beats themselves say nothing.
    constexpr double kPlaces[] = {0, 1.0 / 3, 0.5, 2.0 / 3, 1};
    constexpr double kNear = 0.06;
    size_t between = 0, on = 0;
    for (const int64_t onset : onsets) {
        const auto after = std::upper_bound(beats.begin(), beats.end(), onset);
        if (after == beats.begin() || after == beats.end() || *(after - 1) == onset) continue;
        const double phase = double(onset - *(after - 1)) / double(*after - *(after - 1));
        ++between;
        for (double place : kPlaces)
            if (std::abs(phase - place) <= kNear) {
                ++on;
                break;
            }
    }
    // A song whose onsets are its beats (a click track) has its grid whole.
    if (between * 4 < beats.size()) return 1;
    return double(on) / double(between);
}

bool steadyBeats(const std::vector<int64_t>& beats, const std::vector<int64_t>& onsets,
                 int sampleRate) {
    if (beats.size() < 8) return false;
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    // Each gap like the one before it: a tempo held, changing now and then.
    size_t held = 0;
    for (size_t i = 1; i < gaps.size(); ++i)
        if (std::abs(double(gaps[i]) / double(gaps[i - 1]) - 1) <= kHeldGap) ++held;
    // Beats the song's own onsets mark: a tracker left to itself ticks on
    // through noise.
    size_t marked = 0;
    for (const int64_t beat : beats)
        if (std::binary_search(onsets.begin(), onsets.end(), beat)) ++marked;
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    const double bpm = 60.0 * sampleRate / double(gaps[gaps.size() / 2]);
    return bpm >= 40 && bpm <= 240 && double(held) >= kHeld * double(gaps.size() - 1) &&
           double(marked) >= kMarked * double(beats.size()) &&
           onsetsOnBeats(beats, onsets) >= kOnBeats;
}

}  // namespace maker
