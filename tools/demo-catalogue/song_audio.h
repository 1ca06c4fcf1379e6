// The songs' audio files: MP3 for most songs and WAV for every tenth, made
// from the song's tune on first use and kept in a cache of bounded size.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace demo {

enum class AudioFormat { mp3, wav };

// The format in which the download-address service offers the song.
[[nodiscard]] AudioFormat songFormat(std::string_view id);
[[nodiscard]] const char* extensionOf(AudioFormat format);    // "mp3"
[[nodiscard]] const char* contentTypeOf(AudioFormat format);  // "audio/mpeg"

// The song's tune as a file of the format, made afresh; the same bytes for
// the same id. WAV at 22.05 kHz; MP3 at 44.1 kHz for a song of up to a
// minute, at 22.05 kHz for a longer one. Empty if it cannot be made.
[[nodiscard]] std::string makeSongAudio(std::string_view id, AudioFormat format);

class SongAudioCache {
public:
    using Maker = std::function<std::string(std::string_view id, AudioFormat format)>;

    explicit SongAudioCache(size_t byteBudget, Maker make = makeSongAudio);

    // The file, made on the first call for its id and format; calls for a file
    // that is being made wait for it, calls for others go on. Once the files
    // held pass the budget, the least recently asked for go (never the one
    // just made). A file that could not be made is empty and is not kept.
    [[nodiscard]] std::shared_ptr<const std::string> get(std::string_view id, AudioFormat format);

    [[nodiscard]] size_t bytesHeld() const;
    [[nodiscard]] size_t filesHeld() const;

private:
    struct Slot {
        std::mutex making;
        std::shared_ptr<const std::string> bytes;  // set once made
        size_t counted = 0;                        // bytes in bytesHeld_
    };
    struct Held {
        std::shared_ptr<Slot> slot;
        std::list<std::string>::iterator recent;
    };

    const size_t byteBudget_;
    const Maker make_;
    mutable std::mutex mutex_;
    std::map<std::string, Held, std::less<>> held_;
    std::list<std::string> recent_;  // most recently asked for first
    size_t bytesHeld_ = 0;
};

// The process's cache, which the demo server's audio addresses share.
[[nodiscard]] SongAudioCache& songAudioCache();

// The song's file from the process's cache: what /ring/ID.mp3 and
// /ring/ID.wav serve. Without a format, the WAV file.
[[nodiscard]] std::string songAudio(std::string_view id, AudioFormat format = AudioFormat::wav);

}  // namespace demo
