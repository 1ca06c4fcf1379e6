// The FFmpeg commands as oracles on audio files made in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct Probe {
    std::string codec;  // "mp3", "pcm_s16le"; empty when ffprobe finds no audio
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};

// What ffprobe reads in the file's bytes.
[[nodiscard]] Probe probe(const std::string& bytes);

// The samples of the first channel that ffmpeg decodes from the file, after
// the encoder's delay and padding are taken off.
[[nodiscard]] size_t decodedSampleCount(const std::string& bytes);

// The file's short-term loudness (LUFS over the 3 s before each point), one
// value each 100 ms, as ffmpeg's ebur128 filter measures it.
[[nodiscard]] std::vector<double> shortTermLoudness(const std::string& bytes);

}  // namespace testsupport
