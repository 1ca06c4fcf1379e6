#include "maker/beats.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace maker {

namespace {

// The tracker hears the song at an eighth of its rate (each eight frames
// averaged, 5.5 kHz at 44.1 kHz): where kicks, snares and notes begin, at
// an eighth of the work, so that it keeps up with the decoding. Its hop is
// 11.6 ms; the envelope's window four hops (46 ms), fine enough in
// frequency for a melody's notes to differ.
constexpr int kDecimation = 8;
constexpr uint_t kWindow = 256;
constexpr uint_t kHop = 64;
// Far below a 16-bit sample's step (-120 dBFS): keeps aubio's silence gate,
// which drops onsets in digital silence, from dropping the clicks of a
// click track.
constexpr float kDither = 1e-6f;
// The tempi a listener taps.
constexpr double kSlowest = 60;
constexpr double kFastest = 180;
// The comb over the envelope's autocorrelation: a period's first multiples.
constexpr int kCombTeeth = 8;
// Where an envelope frame's onset lies, in the song's frames before the
// frame's hop ends (measured on kicks: the flux peaks when the attack is
// well inside the window).
constexpr double kEnvelopeDelay = 350;
// The onsets' window: two hops, sharper in time than the envelope's.
constexpr uint_t kOnsetWindow = 128;
// How tightly the placed beats keep to the period (the dynamic programme's
// weight of a gap's log-ratio squared, against the envelope's unit spread).
constexpr double kTightness = 1000;
// A level is halved (taken twice as fast) when its off-beats hold at least
// this part of the power its beats hold (more when the faster level would
// pass kFastHalving beats a minute), and doubled when every other one of its
// beats holds less than kWeakerHalf of the others.
constexpr double kOffBeatsHeld = 0.3;
constexpr double kFastOffBeatsHeld = 0.6;
constexpr double kFastHalving = 140;
constexpr double kWeakerHalf = 0.3;
// What a strong beat adds to the envelope when the beats are placed again
// through the strong ones: as much as the envelope holds over a period.
constexpr double kStrongBonus = 1;
// A beat takes the onset nearest to it within this much, or this part of
// its period when that is less.
constexpr double kOnsetReach = 0.07;
constexpr double kOnsetReachOfPeriod = 0.2;
// The comb's mean of the envelope's autocorrelation at the period's
// multiples, against its value at no lag, below which the song has no
// steady beat (measured: 0.3 to 0.9 on songs, under 0.03 on noise, babble
// and free-time clicks).
constexpr double kSalience = 0.1;
// In a steady song: the part of the onsets between beats that fall on
// their grid, the part of the gaps within kHeldGap of the one before, and
// the part of the beats that an onset marks.
constexpr double kOnBeats = 0.7;
constexpr double kHeld = 0.7;
constexpr double kHeldGap = 0.1;
constexpr double kMarked = 0.15;
// The low band (kicks, bass notes): two poles at 150 Hz at the heard rate
// (1 - e^(-2π 150 / 5512.5)).
constexpr float kLowPole = 0.157f;
// A note's level is its loudness over the first 0.2 s (in hops).
constexpr size_t kNoteHops = 34;

// The envelope's value near a frame (the beats fall within a hop of its peaks).
double near(const std::vector<double>& envelope, double frame) {
    const auto at = long(std::lround(frame));
    double best = 0;
    for (long i = at - 1; i <= at + 1; ++i)
        if (i >= 0 && i < long(envelope.size())) best = std::max(best, envelope[size_t(i)]);
    return best;
}

// The envelope's autocorrelation at every lag to `lags`, each a mean over
// the frames it pairs, against its value at no lag.
std::vector<double> autocorrelation(const std::vector<double>& envelope, size_t lags) {
    std::vector<double> r(lags + 1, 0.0);
    const size_t n = envelope.size();
    for (size_t lag = 0; lag <= lags && lag < n; ++lag) {
        double sum = 0;
        for (size_t i = 0; i + lag < n; ++i) sum += envelope[i] * envelope[i + lag];
        r[lag] = sum / double(n - lag);
    }
    if (r[0] > 0)
        for (double& v : r) v /= r[0];
    return r;
}

double at(const std::vector<double>& r, double lag) {
    const auto below = size_t(lag);
    if (below + 1 >= r.size()) return 0;
    const double part = lag - double(below);
    return r[below] * (1 - part) + r[below + 1] * part;
}

// The comb's period (frames) in the taps' range, to a tenth of a frame.
double combPeriod(const std::vector<double>& r, double shortest, double longest) {
    double best = shortest, bestScore = -1;
    for (double period = shortest; period <= longest; period += 0.1) {
        double score = 0;
        for (int k = 1; k <= kCombTeeth; ++k) score += at(r, k * period);
        if (score > bestScore) {
            bestScore = score;
            best = period;
        }
    }
    return best;
}

// The beats (frames of the envelope) that the envelope's onsets and the
// period together make most likely: each beat's score is its envelope plus
// the best of the scores of the beats a half to two periods before it, less
// the gap's log-ratio to the period, squared.
std::vector<size_t> placeBeats(const std::vector<double>& envelope, double period) {
    const size_t n = envelope.size();
    const auto shortest = size_t(std::max(1.0, std::round(period / 2)));
    const auto longest = size_t(std::round(period * 2));
    if (n <= longest) return {};
    std::vector<double> score(n);
    std::vector<long> from(n, -1);
    std::vector<double> cost(longest + 1, 0.0);
    for (size_t gap = shortest; gap <= longest; ++gap) {
        const double l = std::log(double(gap) / period);
        cost[gap] = kTightness * l * l;
    }
    for (size_t t = 0; t < n; ++t) {
        double best = t < longest ? 0 : -HUGE_VAL;  // a first beat starts anywhere early
        for (size_t gap = shortest; gap <= longest && gap <= t; ++gap) {
            const double s = score[t - gap] - cost[gap];
            if (s > best) {
                best = s;
                from[t] = long(t - gap);
            }
        }
        if (t < longest && best <= 0) from[t] = -1;
        score[t] = envelope[t] + best;
    }
    // The last beat: the best score within the last period.
    size_t last = n - 1;
    for (size_t t = n - size_t(std::round(period)); t < n; ++t)
        if (score[t] > score[last]) last = t;
    std::vector<size_t> beats;
    for (long t = long(last); t >= 0; t = from[size_t(t)]) beats.push_back(size_t(t));
    std::reverse(beats.begin(), beats.end());
    // Beats in the silence before the song and after it are none: those at
    // the ends that no onset marks go.
    double sum = 0;
    for (size_t b : beats) sum += near(envelope, double(b));
    const double weak = beats.empty() ? 0 : 0.1 * sum / double(beats.size());
    size_t first = 0, end = beats.size();
    while (first < end && near(envelope, double(beats[first])) < weak) ++first;
    while (end > first && near(envelope, double(beats[end - 1])) < weak) --end;
    return {beats.begin() + long(first), beats.begin() + long(end)};
}

// What the beats hold: their envelope's mean, the mean of the weaker of
// every other one (the even or the odd), and the mean between them.
struct Held {
    double beats = 0, weakerHalf = 0, between = 0;
};

Held held(const std::vector<double>& envelope, const std::vector<size_t>& beats) {
    Held h;
    if (beats.size() < 4) return h;
    double parity[2] = {0, 0};
    size_t count[2] = {0, 0};
    for (size_t i = 0; i < beats.size(); ++i) {
        const double v = near(envelope, double(beats[i]));
        parity[i % 2] += v;
        ++count[i % 2];
        h.beats += v;
        if (i + 1 < beats.size())
            h.between += near(envelope, (double(beats[i]) + double(beats[i + 1])) / 2);
    }
    h.beats /= double(beats.size());
    h.between /= double(beats.size() - 1);
    h.weakerHalf = std::min(parity[0] / double(count[0]), parity[1] / double(count[1]));
    return h;
}

// aubio's spectral-flux onset function, as its onset object computes it:
// the phase vocoder's frame (sliding, Hann-windowed, shifted), the
// spectrum's magnitudes, adaptive whitening, log compression (10) and the
// flux. The onset object's vocoder also works out every bin's phase, an
// arctangent each, which the flux never reads and which was a third of the
// tracker's time; here only the magnitudes are taken.
class Flux {
public:
    Flux(uint_t window, uint_t hop, uint_t rate)
        : hop_(hop),
          frame_(new_fvec(window)),
          held_(new_fvec(window - hop)),
          weights_(new_aubio_window(const_cast<char_t*>("hanningz"), window)),
          complex_(new_fvec(window)),
          grain_(new_cvec(window)),
          fft_(new_aubio_fft(window)),
          whitening_(new_aubio_spectral_whitening(window, hop, rate)),
          flux_(new_aubio_specdesc(const_cast<char_t*>("specflux"), window)),
          value_(new_fvec(1)) {
        if (!ok()) return;
        aubio_spectral_whitening_set_relax_time(whitening_, 100);
        aubio_spectral_whitening_set_floor(whitening_, 1);
    }
    ~Flux() {
        if (frame_) del_fvec(frame_);
        if (held_) del_fvec(held_);
        if (weights_) del_fvec(weights_);
        if (complex_) del_fvec(complex_);
        if (grain_) del_cvec(grain_);
        if (fft_) del_aubio_fft(fft_);
        if (whitening_) del_aubio_spectral_whitening(whitening_);
        if (flux_) del_aubio_specdesc(flux_);
        if (value_) del_fvec(value_);
    }
    Flux(const Flux&) = delete;
    Flux& operator=(const Flux&) = delete;

    bool ok() const {
        return frame_ && held_ && weights_ && complex_ && grain_ && fft_ && whitening_ && flux_ &&
               value_;
    }

    // The flux after one more hop of samples.
    float next(const fvec_t& hop) {
        const uint_t kept = held_->length;
        std::copy_n(held_->data, kept, frame_->data);
        std::copy_n(hop.data, hop_, frame_->data + kept);
        std::copy_n(frame_->data + hop_, kept, held_->data);
        fvec_weight(frame_, weights_);
        // fftshift, as the vocoder does: the halves swapped (an even length).
        std::rotate(frame_->data, frame_->data + frame_->length / 2, frame_->data + frame_->length);
        aubio_fft_do_complex(fft_, frame_, complex_);
        aubio_fft_get_norm(complex_, grain_);
        aubio_spectral_whitening_do(whitening_, grain_);
        cvec_logmag(grain_, 10);
        aubio_specdesc_do(flux_, grain_, value_);
        return value_->data[0];
    }

private:
    uint_t hop_;
    fvec_t* frame_;
    fvec_t* held_;  // the frame's samples that the next frame keeps
    fvec_t* weights_;
    fvec_t* complex_;
    cvec_t* grain_;
    aubio_fft_t* fft_;
    aubio_spectral_whitening_t* whitening_;
    aubio_specdesc_t* flux_;
    fvec_t* value_;
};

}  // namespace

struct BeatTracker::State {
    std::unique_ptr<Flux> flux;      // the envelope
    aubio_onset_t* onset = nullptr;  // the onsets
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    uint_t filled = 0;
    float pending = 0;
    int paired = 0;
    double power = 0, lowPower = 0;
    float low1 = 0, low2 = 0;  // the two poles of the low band's filter
    int64_t fed = 0;
    int sampleRate = 0;
    std::vector<float> envelope;   // aubio's onset function, a value a hop
    std::vector<float> powers;     // each hop's mean square
    std::vector<float> lowPowers;  // the same below kLowBand
    std::vector<int64_t> onsets;

    ~State() {
        if (onset) del_aubio_onset(onset);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
    }
};

BeatTracker::BeatTracker(int sampleRate) : state_(std::make_unique<State>()) {
    state_->sampleRate = sampleRate;
    const auto heard = uint_t(sampleRate / kDecimation);
    // Spectral flux over a whitened, compressed spectrum: a loud note and
    // a quiet one, a kick and a hat, each a clear peak.
    state_->flux = std::make_unique<Flux>(kWindow, kHop, heard);
    // The onsets themselves from the high-frequency content over a shorter
    // window: sharper in time.
    state_->onset = new_aubio_onset("default", kOnsetWindow, kHop, heard);
    state_->in = new_fvec(kHop);
    state_->out = new_fvec(1);
    if (!state_->flux->ok() || !state_->onset || !state_->in || !state_->out) {
        state_.reset();
        return;
    }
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
        const float heard = s.pending * scale;
        s.power += double(heard) * heard;
        s.low1 += kLowPole * (heard - s.low1);
        s.low2 += kLowPole * (s.low1 - s.low2);
        s.lowPower += double(s.low2) * s.low2;
        s.in->data[s.filled++] = heard + ((s.fed++ & 1) ? kDither : -kDither);
        s.pending = 0;
        if (s.filled < kHop) continue;
        s.filled = 0;
        s.envelope.push_back(s.flux->next(*s.in));
        aubio_onset_do(s.onset, s.in, s.out);
        s.powers.push_back(float(s.power / kHop));
        s.lowPowers.push_back(float(s.lowPower / kHop));
        s.power = s.lowPower = 0;
        if (s.out->data[0] != 0)
            s.onsets.push_back(int64_t(aubio_onset_get_last(s.onset)) * kDecimation);
    }
}

Beats BeatTracker::finish() {
    if (!state_) return {};
    State& s = *state_;
    const double rate = double(s.sampleRate) / kDecimation / kHop;  // envelope frames a second
    const double shortest = rate * 60 / kFastest, longest = rate * 60 / kSlowest;
    const size_t n = s.envelope.size();
    if (double(n) < 8 * longest) return {};
    // The envelope's rises above its local mean (over 0.4 s about each), in
    // units of their spread.
    std::vector<double> envelope(n);
    {
        constexpr size_t kHalf = 16;
        std::vector<double> sums(n + 1, 0.0);
        for (size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + s.envelope[i];
        for (size_t i = 0; i < n; ++i) {
            const size_t from = i > kHalf ? i - kHalf : 0, to = std::min(n, i + kHalf + 1);
            envelope[i] =
                std::max(0.0, s.envelope[i] - (sums[to] - sums[from]) / double(to - from));
        }
        double square = 0;
        for (double v : envelope) square += v * v;
        const double spread = std::sqrt(square / double(n));
        if (spread <= 0) return {};
        for (double& v : envelope) v /= spread;
    }
    // The tempo over the whole song: the comb over the autocorrelation of
    // the envelope less its mean.
    const double mean = std::accumulate(envelope.begin(), envelope.end(), 0.0) / double(n);
    std::vector<double> centred(n);
    for (size_t i = 0; i < n; ++i) centred[i] = envelope[i] - mean;
    const auto lags = size_t(std::ceil(longest * kCombTeeth)) + 2;
    const std::vector<double> r = autocorrelation(centred, lags);
    double period = combPeriod(r, shortest, longest);
    double salience = 0;
    for (int k = 1; k <= kCombTeeth; ++k) salience += at(r, k * period) / kCombTeeth;

    // The level a listener taps, judged by the onsets' power (a kick's
    // and a snare's, not a hat's): slower while every other beat holds
    // little, else faster while the off-beats hold nearly as much as the
    // beats.
    // The rises of the power and of the low band's (a kick's, a bass
    // note's), each in units of its spread.
    std::vector<double> rises(n, 0.0), fullRises;
    for (const auto* powers : {&s.powers, &s.lowPowers}) {
        std::vector<double> rise(n, 0.0);
        double square = 0;
        for (size_t i = 1; i < n; ++i) {
            rise[i] = std::max(0.0, double((*powers)[i]) - (*powers)[i - 1]);
            square += rise[i] * rise[i];
        }
        if (square > 0)
            for (size_t i = 0; i < n; ++i) rises[i] += rise[i] / std::sqrt(square / double(n));
        if (fullRises.empty()) fullRises = std::move(rise);
    }
    // A level's onsets between its beats fall on the beats' halves or
    // thirds; at a level too slow they fall on quarters as well.
    const double hopFrames = double(kHop) * kDecimation;
    const auto inFrames = [&](const std::vector<size_t>& placed) {
        std::vector<int64_t> frames;
        for (const size_t f : placed)
            frames.push_back(
                std::max<int64_t>(0, std::llround(double(f) * hopFrames - kEnvelopeDelay)));
        return frames;
    };
    const auto subdivided = [&](const std::vector<size_t>& placed) {
        return onsetsOnBeats(inFrames(placed), s.onsets) >= kOnBeats;
    };
    bool slowed = false;
    while (period * 2 <= longest) {
        const Held h = held(rises, placeBeats(envelope, period));
        const double stronger = 2 * h.beats - h.weakerHalf;
        if (stronger <= 0 || h.weakerHalf >= kWeakerHalf * stronger ||
            !subdivided(placeBeats(envelope, period * 2)))
            break;
        period *= 2;
        slowed = true;
    }
    while (!slowed && period / 2 >= shortest * 0.98) {
        // Judged by the whole band's power alone (a bass note on every
        // other beat is no bar line), and more strictly towards the fastest
        // tempi, where a melody's half beats lie; or by where the onsets
        // fall between the beats.
        const std::vector<size_t> placed = placeBeats(envelope, period);
        const Held h = held(fullRises, placed);
        const double needed =
            60 * rate / period * 2 <= kFastHalving ? kOffBeatsHeld : kFastOffBeatsHeld;
        const bool offBeatsHeld = h.beats > 0 && h.between >= needed * h.beats;
        if (!offBeatsHeld && (subdivided(placed) || !subdivided(placeBeats(envelope, period / 2))))
            break;
        period /= 2;
    }
    // The beats at a period: placed, through the bar's strong beats, each
    // on its onset.
    const auto beatsAt = [&](double at) {
        std::vector<size_t> placed = placeBeats(envelope, at);
        // The bar's strong beats are beats: where the beats placed fall
        // between those found at twice the period in the onsets' power (a
        // melody's notes begin as often off the beat as on it; its bass and
        // its loudest notes begin on it), they are placed again through them.
        const std::vector<size_t> strong = placeBeats(rises, at * 2);
        size_t on = 0;
        for (const size_t b : strong) {
            const auto after = std::lower_bound(placed.begin(), placed.end(), b);
            double gap = HUGE_VAL;
            if (after != placed.end()) gap = double(*after - b);
            if (after != placed.begin()) gap = std::min(gap, double(b - *(after - 1)));
            if (gap <= at / 4) ++on;
        }
        if (!strong.empty() && on * 2 < strong.size()) {
            std::vector<double> through = envelope;
            for (const size_t b : strong)
                for (size_t i = b > 0 ? b - 1 : 0; i <= b + 1 && i < n; ++i)
                    through[i] += kStrongBonus * mean * at;
            placed = placeBeats(through, at);
        }
        // Each beat on the onset it marks, when one is near.
        const double reach =
            std::min(kOnsetReach * s.sampleRate, kOnsetReachOfPeriod * at * hopFrames);
        Beats beats;
        for (const size_t frame : placed) {
            const auto place = int64_t(std::llround(double(frame) * hopFrames - kEnvelopeDelay));
            const auto onset = nearestBeat(s.onsets, std::max<int64_t>(0, place), int64_t(reach));
            const int64_t beat = onset.value_or(std::max<int64_t>(0, place));
            if (!beats.frames.empty() && beat <= beats.frames.back()) continue;
            beats.frames.push_back(beat);
            float level = -HUGE_VALF;
            if (onset) {
                const auto hop = size_t(beat / int64_t(hopFrames));
                double power = 0;
                size_t count = 0;
                for (size_t i = hop; i < hop + kNoteHops && i < s.powers.size(); ++i, ++count)
                    power += s.powers[i];
                if (count && power > 0) level = float(10 * std::log10(power / double(count)));
            }
            beats.levels.push_back(level);
        }
        return beats;
    };
    if (salience < kSalience) return {};
    Beats beats = beatsAt(period);
    // A level whose onsets do not keep to its grid may be one too slow:
    // twice as fast, where that is a tempo a listener taps, is taken when
    // it is steady.
    if (!steadyBeats(beats.frames, s.onsets, s.sampleRate)) {
        if (period / 2 < shortest * 0.98) return {};
        beats = beatsAt(period / 2);
        if (!steadyBeats(beats.frames, s.onsets, s.sampleRate)) return {};
    }
    // The tempo: the least-squares slope of the beats' times on their count.
    const double count = double(beats.frames.size());
    double sumI = 0, sumT = 0, sumII = 0, sumIT = 0;
    for (size_t i = 0; i < beats.frames.size(); ++i) {
        const double t = double(beats.frames[i]) / s.sampleRate;
        sumI += double(i);
        sumT += t;
        sumII += double(i) * double(i);
        sumIT += double(i) * t;
    }
    const double slope = (count * sumIT - sumI * sumT) / (count * sumII - sumI * sumI);
    if (!(slope > 0)) return {};
    beats.tempo = 60 / slope;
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
