// Short generated tones as 16-bit mono PCM WAV files.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct Note {
    double frequency;  // Hz
    int milliseconds;
};

// The notes one after another, each faded in and out so it does not click.
[[nodiscard]] std::string makeWav(const std::vector<Note>& notes, int sampleRate = 16000);

}  // namespace demo
