// What a song's file may say about itself before anything is allocated for
// it: the probe and the decoder refuse headers that no song has (a rate of a
// gigahertz, 513 channels, a chunk larger than the file, an hour in a hundred
// bytes), so that a lie costs a refusal and not the memory it asks for.
#pragma once

#include "maker/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct AVCodecParameters;

namespace maker {

inline constexpr int kLowestRate = 8000;
inline constexpr int kHighestRate = 384000;
inline constexpr int kMostChannels = 8;
// A coded block (a WAV's block align, a packet the header announces).
inline constexpr int64_t kLargestBlock = 1 << 20;
// Samples in one frame of a codec: TTA's, the longest, is just over a second.
inline constexpr int64_t kLargestFrameSamples = 2 * kHighestRate;
// No song is coded in fewer bytes a second (AMR's lowest mode takes 600).
inline constexpr int64_t kLeastBytesPerSecond = 16;
// The largest single allocation FFmpeg may make in this process: none that
// decodes audio needs more, and a header's lie about a size fails there.
inline constexpr size_t kLargestAllocation = size_t(32) << 20;

// The demuxers that may read a song: audio files only, no playlist, image or
// network format that could open anything further.
inline constexpr const char* kAudioFormats =
    "mp3,wav,w64,aac,flac,ogg,mov,asf,amr,ape,aiff,matroska,wv,caf,au,mpc,mpc8,tta,dsf,"
    "mp2,ac3,eac3,oga,opus";

// Sets FFmpeg's bound of one allocation and silences its log, once.
void limitFfmpeg();

// A stream's parameters as its header gives them. Zero rates and counts are
// taken as not known yet unless `complete` (after the streams were looked at).
[[nodiscard]] Status checkAudioParameters(const AVCodecParameters& parameters, bool complete);

// A rate and a channel count that a decoded frame has.
[[nodiscard]] Status checkFrameFormat(int rate, int channels);

// A duration, in milliseconds, that `fileBytes` could hold.
[[nodiscard]] Status checkDuration(int64_t durationMs, int64_t fileBytes);

// The chunks of a RIFF file (WAV): each chunk but the sound data must lie
// within the file. `readAt` reads up to `size` bytes at an offset and gives
// how many it read. Files that are not RIFF pass.
using ReadAt = std::function<int64_t(int64_t offset, char* into, int64_t size)>;
[[nodiscard]] Status checkRiffChunks(const ReadAt& readAt, int64_t fileBytes);

}  // namespace maker
