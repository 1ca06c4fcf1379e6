// What an audio file's own headers say: its duration, or what the file is
// when it cannot be played. Read with libavformat within small probe limits;
// the file is never decoded whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace maker {

enum class AudioKind {
    audio,       // plays; durationMs holds its length
    truncated,   // audio whose headers promise more than the file holds
    empty,       // 0 bytes
    webPage,     // text or a web page (an error page saved under the ringtone's name)
    notAudio,    // anything else that no audio demuxer takes
    noSound,     // a video (or other media file) without an audio stream
    unreadable,  // cannot be opened or read (permissions, gone)
};

struct AudioProbe {
    AudioKind kind = AudioKind::unreadable;
    int64_t durationMs = -1;  // for audio and truncated: what the file holds; else -1
    // The length is an estimate: the file's frames could not all be read
    // within the probe's work, and no header states it.
    bool approximate = false;
    friend bool operator==(const AudioProbe&, const AudioProbe&) = default;
};

// The bytes read at most while the format is found and the streams are looked at.
inline constexpr int64_t kProbeBytes = 256 * 1024;

[[nodiscard]] AudioProbe probeAudioFile(const std::filesystem::path& path);

// The same for bytes in memory; the name only helps to tell the format.
[[nodiscard]] AudioProbe probeAudioBytes(std::string_view bytes, std::string_view name = {});

}  // namespace maker
