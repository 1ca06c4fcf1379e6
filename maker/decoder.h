// Decodes a song once, with FFmpeg, to 16-bit samples at kSampleRate (mono
// stays mono, anything else becomes stereo), building the waveform, the
// short-term loudness and the beats on the way.
#pragma once

#include "maker/result.h"
#include "maker/song.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace maker {

struct DecodeOptions {
    bool waveform = true;
    bool loudness = true;
    bool beats = true;  // the beats and the tempo, beside the waveform or the loudness
    // Only these frames are kept (all of them when empty): the command that
    // is given its selection needs no more.
    std::optional<Selection> keep;
    // A longer song is refused.
    int64_t maxFrames = kLongestSongFrames;
};

// Called with the part read so far, 0 to 1, from the decoding thread.
using Progress = std::function<void(double)>;

// Decodes the file at `path`. A stop asked on `stop` ends the work soon,
// with a failure that says so.
Result<Song> decodeSong(const std::filesystem::path& path, const DecodeOptions& options = {},
                        const Progress& progress = {}, std::stop_token stop = {});

}  // namespace maker
