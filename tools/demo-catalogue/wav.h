// Generated sound as 16-bit mono PCM WAV files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace demo {

struct Note {
    double frequency;  // Hz
    int milliseconds;
};

// The notes one after another, each faded in and out so it does not click.
[[nodiscard]] std::string makeWav(const std::vector<Note>& notes, int sampleRate = 16000);

// The 44 bytes that begin a WAV file of sampleCount samples.
[[nodiscard]] std::string wavHeader(size_t sampleCount, int sampleRate);
// Appends samples within -1 and 1 as 16-bit little-endian PCM; beyond it they are clipped.
void appendPcm16(std::string& out, std::span<const float> samples);

}  // namespace demo
