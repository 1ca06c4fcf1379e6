/*
 * Builds 16-bit mono WAV data in memory: a header, then the samples as little-endian integers.
 * makeWav does both for a list of sine notes; a caller that produces samples in pieces can write
 * the header itself and append each piece, but must know the final sample count first, since the
 * header holds the sizes.
 */
#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace demo {
namespace {

void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::string wavHeader(size_t sampleCount, int sampleRate) {
    const auto dataSize = static_cast<uint32_t>(sampleCount * 2);
    std::string wav;
    wav += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: 100 samples give 200 data
    // bytes and a size of 236.
    put32(wav, 36 + dataSize);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, static_cast<uint32_t>(sampleRate));
    put32(wav, static_cast<uint32_t>(sampleRate * 2));
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, dataSize);
    return wav;
}

void appendPcm16(std::string& out, std::span<const float> samples) {
    for (float sample : samples) {
        const float clipped = std::clamp(sample, -1.0f, 1.0f);
        // Clipping comes first because converting a float outside the range of int16_t is
        // undefined. -1 becomes -32767, and the cast to unsigned keeps the bit pattern.
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(clipped * 32767)));
    }
}

std::string makeWav(const std::vector<Note>& notes, int sampleRate) {
    std::vector<float> samples;
    for (const Note& note : notes) {
        const int count = sampleRate * note.milliseconds / 1000;
        // The fade is 20 ms or a quarter of the note, whichever is shorter: at 16,000 Hz a 100 ms
        // note has 1,600 samples and fades over min(400, 320) = 320.
        const int fade = std::max(1, std::min(count / 4, sampleRate / 50));
        for (int i = 0; i < count; ++i) {
            double envelope = 1.0;
            if (i < fade) envelope = static_cast<double>(i) / fade;
            if (count - i < fade) envelope = static_cast<double>(count - i) / fade;
            const double t = static_cast<double>(i) / sampleRate;
            samples.push_back(static_cast<float>(
                0.35 * envelope * std::sin(2 * std::numbers::pi * note.frequency * t)));
        }
    }
    std::string wav = wavHeader(samples.size(), sampleRate);
    appendPcm16(wav, samples);
    return wav;
}

}  // namespace demo
