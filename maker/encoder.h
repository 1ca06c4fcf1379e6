// Encodes a clip into a phone's format and saves it (see output_file.h).
#pragma once

#include "maker/clip.h"
#include "maker/output_file.h"
#include "maker/result.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace maker {

enum class Format {
    m4r,  // iPhone: AAC-LC in MP4 with the M4A brand, at most 40 s
    ogg,  // Android: Vorbis
    mp3,  // Android: LAME
    wav,  // 16-bit PCM
};

constexpr int64_t kLongestM4rFrames = int64_t(kSampleRate) * 40;

// The true peak's headroom that a clip for `format` takes (ClipSettings).
inline double truePeakHeadroomFor(Format format) {
    return format == Format::wav ? kExactTruePeakHeadroom : kTruePeakHeadroom;
}

// The format that a file name's extension names, in any case.
std::optional<Format> formatOfName(const std::filesystem::path& name);
const char* extensionOf(Format format);  // ".m4r"

// Whether a selection of `frames` may be saved in `format`, and why not.
Status checkLength(Format format, int64_t frames);

struct Saved {
    std::filesystem::path file;  // the name it was saved under
    // The level of the file as written, when the clip has a loudness target.
    std::optional<Level> level;
};

// Encodes the clip with `title` (UTF-8) in its tags to `target`. With a
// loudness target, a lossy file is measured as a player decodes it and,
// when the encoder moved its loudness or its peaks, encoded once more with
// the gain corrected; a WAV holds the clip's samples as they are. A stop asked on `stop` ends it
// soon, leaving nothing.
Result<Saved> saveRingtone(const Clip& clip, Format format, const std::string& title,
                           const std::filesystem::path& target, TakenName taken,
                           std::stop_token stop = {});

}  // namespace maker
