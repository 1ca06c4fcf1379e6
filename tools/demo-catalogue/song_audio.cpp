/*
 * Turns a song id into the bytes of an audio file and shares finished files through a
 * least-recently-used cache. Format and song length choose the encoder and its rates, and the
 * samples come from a Tune. In the cache, mutex_ guards the map, the recency list and the byte
 * total, while a slot's own mutex is held during the slow making, so other files stay available. A
 * thread may take mutex_ while holding a slot's mutex, never the reverse, or two calls could
 * deadlock.
 */
#include "song_audio.h"

#include "mp3.h"
#include "tune.h"
#include "wav.h"

#include <algorithm>
#include <vector>

namespace demo {
namespace {

// A ringtone's MP3 is at 44.1 kHz and 128 kbit/s; a longer song's at
// 22.05 kHz and 64 kbit/s, as such sites serve them, which also keeps a
// four-minute song's encoding at a few hundred milliseconds.
constexpr int kRingtoneSeconds = 60;
constexpr int kWavSampleRate = 22050;
// Room for some fifty songs of average length in the process's cache.
constexpr size_t kProcessCacheBytes = size_t{48} << 20;

std::string tuneWav(const Tune& tune) {
    std::string wav = wavHeader(tune.sampleCount(), tune.sampleRate());
    wav.reserve(wav.size() + 2 * tune.sampleCount());
    std::vector<float> piece(4096);
    // Four minutes at 22,050 Hz are 5,292,000 samples, some 21 MB as floats; pieces of 4,096 need
    // 16 KB, and the last is cut to what remains.
    for (size_t at = 0; at < tune.sampleCount(); at += piece.size()) {
        const size_t count = std::min(piece.size(), tune.sampleCount() - at);
        tune.render(at, {piece.data(), count});
        appendPcm16(wav, {piece.data(), count});
    }
    return wav;
}

}  // namespace

AudioFormat songFormat(std::string_view id) {
    // back() needs a non-empty id, so an empty one counts as MP3.
    return !id.empty() && id.back() == '0' ? AudioFormat::wav : AudioFormat::mp3;
}

const char* extensionOf(AudioFormat format) { return format == AudioFormat::mp3 ? "mp3" : "wav"; }

const char* contentTypeOf(AudioFormat format) {
    return format == AudioFormat::mp3 ? "audio/mpeg" : "audio/wav";
}

std::string makeSongAudio(std::string_view id, AudioFormat format) {
    if (format == AudioFormat::mp3)
        return songSeconds(id) <= kRingtoneSeconds ? encodeMp3(Tune(id, 44100), 128000)
                                                   : encodeMp3(Tune(id, 22050), 64000);
    return tuneWav(Tune(id, kWavSampleRate));
}

SongAudioCache::SongAudioCache(size_t byteBudget, Maker make)
    : byteBudget_(byteBudget), make_(std::move(make)) {}

std::shared_ptr<const std::string> SongAudioCache::get(std::string_view id, AudioFormat format) {
    const std::string key = std::string(id) + "." + extensionOf(format);
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        auto it = held_.find(key);
        if (it == held_.end()) {
            recent_.push_front(key);
            // The slot goes in before its file exists, so a second caller finds it and waits
            // instead of making the file again.
            it = held_.emplace(key, Held{std::make_shared<Slot>(), recent_.begin()}).first;
        } else {
            recent_.splice(recent_.begin(), recent_, it->second.recent);
        }
        slot = it->second.slot;
    }

    std::shared_ptr<const std::string> bytes;
    bool made = false;
    {
        std::lock_guard making(slot->making);
        if (!slot->bytes) {
            auto file = std::make_shared<const std::string>(make_(id, format));
            // Dropping the entry lets a later call try again. Callers already waiting on this slot
            // find it without bytes and try in turn, by when the key may have a newer slot, which
            // must stay.
            if (file->empty()) {
                std::lock_guard lock(mutex_);
                const auto it = held_.find(key);
                if (it != held_.end() && it->second.slot == slot) {
                    recent_.erase(it->second.recent);
                    held_.erase(it);
                }
                return file;
            }
            slot->bytes = std::move(file);
            made = true;
        }
        bytes = slot->bytes;
    }
    if (!made) return bytes;

    std::lock_guard lock(mutex_);
    const auto it = held_.find(key);
    // Eviction skips files being made, so the entry is missing or replaced only after a failed try
    // on this same slot; the bytes then go out uncounted.
    if (it == held_.end() || it->second.slot != slot) return bytes;  // gone while it was made
    slot->counted = bytes->size();
    bytesHeld_ += slot->counted;
    // The least recently asked for go first; files still being made count nothing.
    for (auto last = recent_.end(); bytesHeld_ > byteBudget_ && last != recent_.begin();) {
        --last;
        if (*last == key) continue;
        const auto gone = held_.find(*last);
        if (gone->second.slot->counted == 0) continue;
        bytesHeld_ -= gone->second.slot->counted;
        held_.erase(gone);
        last = recent_.erase(last);
    }
    return bytes;
}

size_t SongAudioCache::bytesHeld() const {
    std::lock_guard lock(mutex_);
    return bytesHeld_;
}

size_t SongAudioCache::filesHeld() const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& [key, held] : held_) count += held.slot->counted > 0 ? 1 : 0;
    return count;
}

SongAudioCache& songAudioCache() {
    static SongAudioCache cache(kProcessCacheBytes);
    return cache;
}

std::string songAudio(std::string_view id, AudioFormat format) {
    return *songAudioCache().get(id, format);
}

}  // namespace demo
