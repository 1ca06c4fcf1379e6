#include "tune.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace demo {
namespace {

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t hashOf(std::string_view id, uint64_t salt) {
    uint64_t h = 0xCBF29CE484222325ull ^ salt;
    for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return mix(h);
}

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    unsigned below(unsigned n) { return static_cast<unsigned>((state_ = mix(state_)) % n); }

private:
    uint64_t state_;
};

double frequencyOf(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// The major pentatonic scale from the root up, step by step over the octaves.
int scaleNote(int root, int step) {
    static constexpr int kDegrees[] = {0, 2, 4, 7, 9};
    return root + 12 * (step / 5) + kDegrees[step % 5];
}

struct PhraseNote {
    int step;    // on the scale; kRest for a rest
    int halves;  // half beats
};
constexpr int kRest = -100;

// A phrase of the given half beats that wanders over the scale from low to high.
std::vector<PhraseNote> phrase(Random& random, int halves, int low, int high, bool rests) {
    static constexpr int kLengths[] = {1, 2, 2, 2, 3, 4};
    std::vector<PhraseNote> notes;
    int step = low + static_cast<int>(random.below(static_cast<unsigned>(high - low + 1)));
    for (int used = 0; used < halves;) {
        const int length = std::min(halves - used, kLengths[random.below(std::size(kLengths))]);
        step = std::clamp(step + static_cast<int>(random.below(5)) - 2, low, high);
        const bool rest = rests && used > 0 && random.below(8) == 0;
        notes.push_back({rest ? kRest : step, length});
        used += length;
    }
    return notes;
}

constexpr float kVerseGain = 0.12f;
constexpr float kChorusGain = 0.48f;
constexpr float kBassGain = 0.22f;

}  // namespace

int songSeconds(std::string_view id) {
    const uint64_t h = hashOf(id, 1);
    const unsigned band = static_cast<unsigned>(h % 100);
    const unsigned within = static_cast<unsigned>((h / 100) % 1000);
    if (band < 55) return 4 + static_cast<int>(within % 37);   // a ringtone: 4 s to 40 s
    if (band < 85) return 41 + static_cast<int>(within % 80);  // up to two minutes
    return 121 + static_cast<int>(within % 120);               // up to four
}

std::string durationText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60 % 100, seconds % 60);
    return text;
}

Tune::Tune(std::string_view id, int sampleRate)
    : sampleRate_(sampleRate),
      sampleCount_(static_cast<size_t>(songSeconds(id)) * static_cast<size_t>(sampleRate)) {
    Random random(hashOf(id, 2));
    const int root = 55 + static_cast<int>(random.below(12));
    const double beatSeconds = 60.0 / (84 + random.below(57));
    const double halfSamples = beatSeconds * sampleRate / 2;
    const std::vector<PhraseNote> verse = phrase(random, 16, 0, 6, true);
    const std::vector<PhraseNote> chorus = phrase(random, 16, 4, 10, false);

    // A verse of about 20 s and a chorus of at least 32 s take turns in
    // whole phrases of sixteen beats, so that the loudest 30 s of a long song
    // lie in a chorus. A song too short for both has a verse of two fifths of
    // it, in whole beats, and a chorus to its end.
    constexpr int kPhraseHalves = 32;
    const double phraseSeconds = kPhraseHalves * beatSeconds / 2;
    const int verseHalves =
        kPhraseHalves * std::max(1, static_cast<int>(std::lround(20 / phraseSeconds)));
    const int chorusHalves = kPhraseHalves * static_cast<int>(std::ceil(32 / phraseSeconds));
    const auto songHalves =
        static_cast<int>(std::ceil(static_cast<double>(sampleCount_) / halfSamples));
    std::vector<std::pair<int, bool>> sections;  // first half beat, loud
    if (songHalves >= verseHalves + chorusHalves) {
        for (int at = 0, n = 0; at < songHalves; at += n % 2 == 0 ? verseHalves : chorusHalves, ++n)
            sections.push_back({at, n % 2 == 1});
    } else {
        sections.push_back({0, false});
        sections.push_back(
            {std::max(2, 2 * static_cast<int>(std::lround(songHalves * 0.2))), true});
    }

    auto add = [&](int startHalves, int halves, int midiNote, float gain, float decay) {
        const auto start = static_cast<size_t>(startHalves * halfSamples);
        if (start >= sampleCount_) return;
        const auto end =
            std::min(sampleCount_, static_cast<size_t>((startHalves + halves) * halfSamples));
        notes_.push_back({start, end - start, frequencyOf(midiNote), gain, decay});
        longestNote_ = std::max(longestNote_, end - start);
    };
    for (size_t n = 0; n < sections.size(); ++n) {
        const auto [begin, loud] = sections[n];
        const int end = n + 1 < sections.size() ? sections[n + 1].first : songHalves;
        sections_.push_back({std::min(sampleCount_, static_cast<size_t>(begin * halfSamples)),
                             std::min(sampleCount_, static_cast<size_t>(end * halfSamples)), loud});
        const std::vector<PhraseNote>& notes = loud ? chorus : verse;
        size_t next = 0;
        for (int at = begin; at < end; next = (next + 1) % notes.size()) {
            const PhraseNote& note = notes[next];
            const int halves = std::min(note.halves, end - at);
            if (note.step != kRest)
                add(at, halves, scaleNote(root, note.step), loud ? kChorusGain : kVerseGain, 0.5f);
            at += halves;
        }
        if (loud)
            for (int at = begin; at < end; at += 4)
                add(at, std::min(4, end - at), root - 12 + ((at - begin) % 16 == 8 ? 7 : 0),
                    kBassGain, 0.8f);
    }
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
}

void Tune::render(size_t first, std::span<float> out) const {
    std::fill(out.begin(), out.end(), 0.0f);
    const size_t end = first + out.size();
    const double rate = sampleRate_;
    const size_t attack = static_cast<size_t>(rate * 0.006) + 1;
    const size_t release = static_cast<size_t>(rate * 0.015) + 1;
    auto it = std::lower_bound(notes_.begin(), notes_.end(),
                               first > longestNote_ ? first - longestNote_ : 0,
                               [](const Note& note, size_t at) { return note.start < at; });
    for (; it != notes_.end() && it->start < end; ++it) {
        const Note& note = *it;
        const size_t from = std::max(first, note.start);
        const size_t to = std::min(end, note.start + note.length);
        if (from >= to) continue;
        // The note's phase and its decay, carried from sample to sample by
        // rotation and by a constant factor.
        const double step = 2 * std::numbers::pi * note.frequency / rate;
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        size_t k = from - note.start;
        double c = std::cos(step * static_cast<double>(k)),
               s = std::sin(step * static_cast<double>(k));
        const double fall = std::exp(-1.0 / (note.decay * rate));
        double decay = std::exp(-static_cast<double>(k) / (note.decay * rate));
        for (size_t i = from; i < to; ++i, ++k) {
            double envelope = decay;
            if (k < attack) envelope *= static_cast<double>(k) / attack;
            if (note.length - k < release)
                envelope *= static_cast<double>(note.length - k) / release;
            // The tone with its second and third harmonics.
            const double wave = (s + 0.35 * (2 * s * c) + 0.15 * s * (3 - 4 * s * s)) / 1.5;
            out[i - first] += static_cast<float>(note.gain * envelope * wave);
            const double nextCos = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = nextCos;
            decay *= fall;
        }
    }
    // The song fades in over a few milliseconds and out over its last second.
    const size_t fadeIn = static_cast<size_t>(rate * 0.01);
    const size_t fadeOut = std::min(sampleCount_ / 5, static_cast<size_t>(rate));
    for (size_t i = first; i < end; ++i) {
        float& sample = out[i - first];
        if (i >= sampleCount_) {
            sample = 0;
            continue;
        }
        if (i < fadeIn) sample *= static_cast<float>(i) / fadeIn;
        if (sampleCount_ - i < fadeOut) sample *= static_cast<float>(sampleCount_ - i) / fadeOut;
    }
}

}  // namespace demo
