// The maker as a module that a program loads when it first needs it: one
// table of the maker's calls, given by the module's one entry point. A
// program that reaches the maker only through this table links none of it,
// so FFmpeg and libebur128 are loaded with the module and not before.
#pragma once

#include "maker/audio_probe.h"
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/loop.h"
#include "maker/output_file.h"
#include "maker/result.h"
#include "maker/song.h"
#include "maker/suggestion.h"
#include "maker/waveform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace maker {

struct ModuleCalls {
    // Changes whenever the table or a type it passes changes, so that a
    // program never calls a module built from other sources.
    uint32_t version;

    AudioProbe (*probeAudioFile)(const std::filesystem::path& path);

    Result<Song> (*decodeSong)(const std::filesystem::path& path, const DecodeOptions& options,
                               const Progress& progress, std::stop_token stop);
    Selection (*suggestSelection)(const Song& song);
    std::vector<Waveform::Span> (*waveformColumns)(const Waveform& waveform, int64_t first,
                                                   int64_t last, int count);

    Result<Clip> (*makeClip)(const Song& song, Selection selection, const ClipSettings& settings,
                             std::stop_token stop);

    std::vector<int16_t> (*ringSamples)(const Clip& clip, int times, int64_t gapFrames);
    std::optional<int64_t> (*smoothLoopEnd)(const Song& song, Selection selection);

    const char* (*extensionOf)(Format format);
    Status (*checkLength)(Format format, int64_t frames);
    Result<Saved> (*saveRingtone)(const Clip& clip, Format format, const std::string& title,
                                  const std::filesystem::path& target, TakenName taken,
                                  std::stop_token stop);
};

inline constexpr uint32_t kModuleVersion = 8;

// The module's file, found in the program's folder, and its entry point:
// extern "C" const ModuleCalls* quorvel_maker_calls();
inline constexpr char kModuleFileName[] = "libquorvel-maker.so";
inline constexpr char kModuleEntry[] = "quorvel_maker_calls";

}  // namespace maker
