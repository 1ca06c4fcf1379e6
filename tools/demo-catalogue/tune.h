// Each song's tune, made from its id: a melody of notes with a quiet verse and
// a loud chorus taking turns, a few seconds to a few minutes long.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The length of the song's tune in whole seconds, from its id alone.
[[nodiscard]] int songSeconds(std::string_view id);

// The length as the listing writes it: "mm:ss".
[[nodiscard]] std::string durationText(int seconds);

class Tune {
public:
    Tune(std::string_view id, int sampleRate);

    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] size_t sampleCount() const { return sampleCount_; }
    // The samples from first on into out (mono, within -1 and 1); past the end
    // they are silence. Pieces rendered one after another join seamlessly.
    void render(size_t first, std::span<float> out) const;

    struct Section {
        size_t start;  // sample
        size_t end;    // sample past it
        bool loud;     // a chorus; otherwise a verse
    };
    // The verses and choruses in order, from the first sample to the last.
    [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }

private:
    struct Note {
        size_t start;   // sample
        size_t length;  // samples
        double frequency;
        float gain;
        float decay;  // seconds to fall to 1/e
    };

    int sampleRate_;
    size_t sampleCount_;
    size_t longestNote_ = 0;
    std::vector<Note> notes_;  // by start
    std::vector<Section> sections_;
};

}  // namespace demo
