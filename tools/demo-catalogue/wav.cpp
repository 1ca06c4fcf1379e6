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

std::string makeWav(const std::vector<Note>& notes, int sampleRate) {
    std::string samples;
    for (const Note& note : notes) {
        const int count = sampleRate * note.milliseconds / 1000;
        const int fade = std::max(1, std::min(count / 4, sampleRate / 50));
        for (int i = 0; i < count; ++i) {
            double envelope = 1.0;
            if (i < fade) envelope = static_cast<double>(i) / fade;
            if (count - i < fade) envelope = static_cast<double>(count - i) / fade;
            const double t = static_cast<double>(i) / sampleRate;
            const double value =
                0.35 * envelope * std::sin(2 * std::numbers::pi * note.frequency * t);
            put16(samples, static_cast<uint16_t>(static_cast<int16_t>(value * 32767)));
        }
    }
    std::string wav;
    wav += "RIFF";
    put32(wav, static_cast<uint32_t>(36 + samples.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, static_cast<uint32_t>(sampleRate));
    put32(wav, static_cast<uint32_t>(sampleRate * 2));
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, static_cast<uint32_t>(samples.size()));
    wav += samples;
    return wav;
}

}  // namespace demo
