// Reads the durations of ringtones on a thread of its own, so that the
// window never waits for a file, and keeps what it read by the file's path,
// size and time of change: a file changed since is read again.
#pragma once

#include "base/worker.h"
#include "maker/audio_probe.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ringtones {

// What a file's headers say, as the maker's probe reads them.
using maker::AudioKind;
using maker::AudioProbe;

struct FileKey {
    std::string path;  // the system's bytes
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    friend auto operator<=>(const FileKey& a, const FileKey& b) {
        return std::tie(a.path, a.size, a.modified) <=> std::tie(b.path, b.size, b.modified);
    }
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

class DurationReader {
public:
    using Probe = std::function<AudioProbe(const std::filesystem::path&)>;

    // ready runs on the reader's thread whenever durations are waiting to be
    // taken; it must not call back into the reader (post a call instead).
    DurationReader(std::function<void()> ready, Probe probe);
    // Stops after the file being read and joins the thread.
    ~DurationReader();
    DurationReader(const DurationReader&) = delete;
    DurationReader& operator=(const DurationReader&) = delete;

    // The files to read, in this order; they replace the files still waiting.
    void request(std::vector<FileKey> keys);

    // The durations read since the last call, in the order they were read.
    [[nodiscard]] std::vector<std::pair<FileKey, AudioProbe>> take();

    // Whether the thread could be started; without it nothing is ever read.
    [[nodiscard]] bool running() const { return thread_.started(); }

private:
    void run();

    std::function<void()> ready_;
    Probe probe_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<FileKey> queue_;
    // Read and not taken yet: a file asked for again meanwhile is not read twice.
    std::map<FileKey, AudioProbe> waiting_;
    std::vector<std::pair<FileKey, AudioProbe>> read_;
    bool stopping_ = false;
    base::Worker thread_;
};

}  // namespace ringtones
