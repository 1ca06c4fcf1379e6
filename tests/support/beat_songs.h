// Songs made in code whose beats are known, for the beat tracker's tests and
// its benchmark: drums at many tempi (a kick on every beat, a snare on two
// and four, hats on the eighths, a bass note a beat), swung, drifting, with
// a quiet intro; melodies without drums, as the demo catalogue's tunes are
// (notes on a half-beat grid, one to four halves long, a few rests); and
// noise, speech-like babble and free-time clicks, which have no beat.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

struct BeatSong {
    std::string name;
    std::vector<float> samples;  // mono, at `rate`
    int rate = 44100;
    bool steady = true;
    double tempo = 0;                 // beats a minute, the mean over the song
    std::vector<double> beats;        // seconds
    double loudFrom = 0, loudTo = 0;  // the loud passage, seconds
};

namespace beat_songs_detail {

inline void addAt(std::vector<float>& out, int rate, double at, const std::vector<float>& sound,
                  double gain) {
    const auto start = size_t(std::lround(at * rate));
    for (size_t i = 0; i < sound.size() && start + i < out.size(); ++i)
        out[start + i] += float(gain) * sound[i];
}

inline std::vector<float> kick(int rate) {
    std::vector<float> s(size_t(rate * 0.25));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2 * std::numbers::pi * (50 + 100 * std::exp(-t / 0.03)) / rate;
        s[i] = float(std::exp(-t / 0.09) * std::sin(phase) * std::min(1.0, t / 0.001));
    }
    return s;
}

inline std::vector<float> snare(int rate, std::mt19937& random) {
    std::vector<float> s(size_t(rate * 0.2));
    std::uniform_real_distribution<double> noise(-1, 1);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        s[i] = float(std::exp(-t / 0.06) *
                     (0.6 * noise(random) + 0.5 * std::sin(2 * std::numbers::pi * 190 * t)));
    }
    return s;
}

inline std::vector<float> hat(int rate, std::mt19937& random) {
    std::vector<float> s(size_t(rate * 0.05));
    std::uniform_real_distribution<double> noise(-1, 1);
    double last = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate, white = noise(random);
        s[i] = float(std::exp(-t / 0.012) * (white - last));  // the hiss's highs
        last = white;
    }
    return s;
}

// A harmonic note with a short attack and an exponential decay.
inline std::vector<float> note(int rate, double frequency, double seconds, double decay) {
    std::vector<float> s(size_t(rate * seconds));
    const double release = 0.015;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate, w = 2 * std::numbers::pi * frequency * t;
        double envelope = std::exp(-t / decay) * std::min(1.0, t / 0.006);
        envelope *= std::min(1.0, (seconds - t) / release);
        s[i] =
            float(envelope * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.15 * std::sin(3 * w)) / 1.5);
    }
    return s;
}

inline double midi(int note) { return 440 * std::pow(2.0, (note - 69) / 12.0); }

// The beats from `first` on, the tempo moving from `bpm` by `drift` (a
// part of it) over the song's length.
inline std::vector<double> beatTimes(double bpm, double first, double seconds, double drift) {
    std::vector<double> beats;
    for (double t = first; t < seconds - 0.3;) {
        beats.push_back(t);
        t += 60 / (bpm * (1 + drift * t / seconds));
    }
    return beats;
}

inline void finish(BeatSong& song) {
    if (!song.beats.empty() && song.beats.size() > 1)
        song.tempo = 60 * double(song.beats.size() - 1) / (song.beats.back() - song.beats.front());
    float peak = 0;
    for (float v : song.samples) peak = std::max(peak, std::abs(v));
    if (peak > 0.95f)
        for (float& v : song.samples) v *= 0.95f / peak;
}

}  // namespace beat_songs_detail

struct DrumOptions {
    double bpm = 120;
    double first = 0.3;  // the first beat, seconds
    double seconds = 50;
    bool swing = false;     // the off eighths at two thirds of the beat
    double drift = 0;       // the tempo's change over the song, a part of it
    double quietUntil = 0;  // a quiet intro (drums at a tenth) up to this time
};

inline BeatSong drumSong(const std::string& name, const DrumOptions& o) {
    using namespace beat_songs_detail;
    BeatSong song;
    song.name = name;
    song.samples.assign(size_t(o.seconds * song.rate), 0.0f);
    std::mt19937 random(unsigned(o.bpm * 100 + o.first * 1000));
    const auto k = kick(song.rate), s = snare(song.rate, random), h = hat(song.rate, random);
    song.beats = beatTimes(o.bpm, o.first, o.seconds, o.drift);
    const int bass[] = {40, 40, 43, 45, 38, 38, 43, 47};
    for (size_t i = 0; i < song.beats.size(); ++i) {
        const double t = song.beats[i];
        const double gain = t < o.quietUntil ? 0.1 : 1.0;
        const double period =
            i + 1 < song.beats.size() ? song.beats[i + 1] - t : song.beats[i] - song.beats[i - 1];
        addAt(song.samples, song.rate, t, k, 0.8 * gain);
        if (i % 2 == 1) addAt(song.samples, song.rate, t, s, 0.5 * gain);
        addAt(song.samples, song.rate, t, h, 0.25 * gain);
        addAt(song.samples, song.rate, t + period * (o.swing ? 2.0 / 3 : 0.5), h, 0.2 * gain);
        addAt(song.samples, song.rate, t,
              note(song.rate, midi(bass[(i / 4) % 8]), period * 0.9, 0.4), 0.3 * gain);
    }
    song.loudFrom = o.quietUntil;
    song.loudTo = o.seconds;
    finish(song);
    return song;
}

// A melody as the demo catalogue's tunes are: a verse of two phrases
// (sixteen half beats each, repeated) at a quarter of the chorus's level,
// then a chorus with a bass note every two beats.
inline BeatSong melodySong(const std::string& name, double bpm, double first, unsigned seed,
                           double seconds = 60) {
    using namespace beat_songs_detail;
    BeatSong song;
    song.name = name;
    song.samples.assign(size_t(seconds * song.rate), 0.0f);
    std::mt19937 random(seed);
    const double half = 30 / bpm;
    struct Step {
        int note, halves;  // note -1: a rest
    };
    const auto phrase = [&](int low, bool rests) {
        static constexpr int kLengths[] = {1, 2, 2, 2, 3, 4};
        static constexpr int kScale[] = {0, 2, 4, 7, 9};
        std::vector<Step> steps;
        int step = low + int(random() % 5);
        for (int used = 0; used < 16;) {
            const int length = std::min(16 - used, kLengths[random() % 6]);
            step = std::clamp(step + int(random() % 5) - 2, low, low + 6);
            const bool rest = rests && used > 0 && random() % 8 == 0;
            steps.push_back({rest ? -1 : 60 + 12 * (step / 5) + kScale[step % 5], length});
            used += length;
        }
        return steps;
    };
    const std::vector<Step> verse = phrase(0, true), chorus = phrase(4, false);
    const int verseHalves = 64;  // four phrases
    const int allHalves = int((seconds - first - 1) / half);
    for (int at = 0; at < allHalves;) {
        const bool loud = at >= verseHalves;
        const auto& steps = loud ? chorus : verse;
        for (const Step& step : steps) {
            if (at >= allHalves) break;
            const double t = first + at * half;
            if (step.note >= 0)
                addAt(song.samples, song.rate, t,
                      note(song.rate, midi(step.note), step.halves * half, 0.5),
                      loud ? 0.48 : 0.12);
            at += step.halves;
        }
    }
    // The chorus's bass: a note every two beats, the fifth in each bar's second half.
    for (int at = verseHalves; at + 4 <= allHalves; at += 4)
        addAt(song.samples, song.rate, first + at * half,
              note(song.rate, midi(43 + (at % 16 == 8 ? 7 : 0)), 4 * half, 0.8), 0.22);
    for (int b = 0; b * 2 < allHalves; ++b) song.beats.push_back(first + b * 2 * half);
    song.loudFrom = first + verseHalves * half;
    song.loudTo = first + allHalves * half;
    finish(song);
    return song;
}

// Material with no beat: hiss that swells and falls, speech-like babble
// (voiced syllables of random lengths and pitches, with pauses), and clicks
// at random times.
inline BeatSong noiseSong(const std::string& name, double seconds = 40) {
    BeatSong song;
    song.name = name;
    song.steady = false;
    song.samples.assign(size_t(seconds * song.rate), 0.0f);
    std::mt19937 random(11);
    std::normal_distribution<double> hiss(0, 0.15);
    double pink = 0;
    for (size_t i = 0; i < song.samples.size(); ++i) {
        pink = 0.97 * pink + 0.03 * hiss(random) * 6;
        const double t = double(i) / song.rate;
        song.samples[i] = float((0.5 * pink + 0.5 * hiss(random)) * (0.6 + 0.4 * std::sin(t / 3)));
    }
    song.loudTo = seconds;
    return song;
}

inline BeatSong speechSong(const std::string& name, double seconds = 40) {
    using namespace beat_songs_detail;
    BeatSong song;
    song.name = name;
    song.steady = false;
    song.samples.assign(size_t(seconds * song.rate), 0.0f);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> length(0.08, 0.35), gap(0.02, 0.25), pitch(100, 240);
    for (double t = 0.2; t < seconds - 1;) {
        const double l = length(random);
        addAt(song.samples, song.rate, t, note(song.rate, pitch(random), l, 0.15), 0.5);
        t += l + gap(random);
        if (random() % 9 == 0) t += 0.4 + gap(random) * 4;  // a pause between phrases
    }
    song.loudTo = seconds;
    return song;
}

inline BeatSong clickSong(const std::string& name, double seconds = 40) {
    using namespace beat_songs_detail;
    BeatSong song;
    song.name = name;
    song.steady = false;
    song.samples.assign(size_t(seconds * song.rate), 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> gap(0.15, 1.4);
    const auto click = note(song.rate, 300, 0.03, 0.007);
    for (double t = 0.1; t < seconds - 0.1; t += gap(random))
        addAt(song.samples, song.rate, t, click, 0.6);
    song.loudTo = seconds;
    return song;
}

// The suite: the songs the tracker's figures are measured on.
inline std::vector<BeatSong> beatSuite() {
    std::vector<BeatSong> suite;
    const struct {
        double bpm, first;
    } drums[] = {{60, 0.45},  {72, 0.12},  {96, 0.8},  {118, 0.05},
                 {133, 0.63}, {152, 0.27}, {180, 0.91}};
    for (const auto& d : drums) {
        DrumOptions o;
        o.bpm = d.bpm;
        o.first = d.first;
        suite.push_back(drumSong("drums " + std::to_string(int(d.bpm)), o));
    }
    suite.push_back(drumSong("swung drums 104", {.bpm = 104, .first = 0.5, .swing = true}));
    suite.push_back(drumSong("drums drifting 2% from 110",
                             {.bpm = 110, .first = 0.2, .seconds = 60, .drift = 0.02}));
    suite.push_back(drumSong("quiet intro, loud chorus 97",
                             {.bpm = 97, .first = 0.35, .seconds = 60, .quietUntil = 20.04}));
    suite.push_back(melodySong("melody 96", 96, 0.4, 1));
    suite.push_back(melodySong("melody 112", 112, 0.25, 2));
    suite.push_back(melodySong("melody 118", 118, 0.7, 3));
    suite.push_back(noiseSong("noise"));
    suite.push_back(speechSong("speech-like babble"));
    suite.push_back(clickSong("free-time clicks"));
    return suite;
}

// The F-measure of estimated beats against true ones (seconds): each true
// beat matches at most one estimate within `window`, and the measure is the
// harmonic mean of the precision and the recall of the matches.
inline double beatFMeasure(const std::vector<double>& estimated, const std::vector<double>& truth,
                           double window = 0.07) {
    if (estimated.empty() || truth.empty()) return estimated.empty() && truth.empty() ? 1 : 0;
    size_t matched = 0, e = 0;
    for (const double t : truth) {
        while (e < estimated.size() && estimated[e] < t - window) ++e;
        if (e < estimated.size() && estimated[e] <= t + window) {
            ++matched;
            ++e;
        }
    }
    const double precision = double(matched) / double(estimated.size());
    const double recall = double(matched) / double(truth.size());
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

}  // namespace testsupport
