// MP3 files made in memory with FFmpeg's libraries.
#pragma once

#include <string>

namespace demo {

class Tune;

// The tune as an MP3 file: mono, at the tune's sample rate, at the constant
// bit rate (bits a second), with an ID3v2 tag and a Xing header that gives its
// length. Empty when FFmpeg has no MP3 encoder or the encoder fails.
[[nodiscard]] std::string encodeMp3(const Tune& tune, int bitRate);

}  // namespace demo
