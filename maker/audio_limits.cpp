/*
 * Compares the numbers an audio file states about itself with fixed bounds and turns the first one
 * out of range into a one-line Chinese error. Stream parameters and decoded frames share the same
 * rate and channel checks, while durations and RIFF chunks are weighed against the file's byte
 * count. The checks keep no state between calls; only limitFfmpeg changes anything, namely
 * FFmpeg's process-wide settings, so it must run before the FFmpeg calls it is to bound.
 */
#include "maker/audio_limits.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <mutex>
#include <string>

namespace maker {
namespace {

Error damaged(const std::string& what) { return fail(what + utf8(u8"，文件已损坏或不是歌曲")); }

uint32_t le32(const char* b) {
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    // The top byte is widened first, since 0x80 or more shifted by 24 would reach an int's sign
    // bit.
    return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
}

Status checkRate(int rate) {
    if (rate < kLowestRate || rate > kHighestRate)
        return damaged(utf8(u8"文件里的采样率是 ") + std::to_string(rate) +
                       utf8(u8" Hz，歌曲的采样率在 8000 到 384000 Hz 之间"));
    return done();
}

Status checkChannels(int channels) {
    if (channels < 1 || channels > kMostChannels)
        return damaged(utf8(u8"文件里的声道数是 ") + std::to_string(channels) +
                       utf8(u8"，歌曲最多有 8 个声道"));
    return done();
}

}  // namespace

void limitFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestAllocation);
    });
}

Status checkFrameFormat(int rate, int channels) {
    if (Status rated = checkRate(rate); !rated) return rated;
    return checkChannels(channels);
}

Status checkAudioParameters(const AVCodecParameters& parameters, bool complete) {
    const int rate = parameters.sample_rate;
    const int channels = parameters.ch_layout.nb_channels;
    // Zero is let through only while the streams are unexamined; a negative rate is refused either
    // way.
    if (rate != 0 || complete)
        if (Status rated = checkRate(rate); !rated) return rated;
    if (channels != 0 || complete)
        if (Status counted = checkChannels(channels); !counted) return counted;
    if (parameters.block_align < 0 || parameters.block_align > kLargestBlock ||
        parameters.frame_size < 0 || parameters.frame_size > kLargestFrameSamples)
        return damaged(utf8(u8"文件头里的帧大小不合理"));
    // 64-bit samples in every channel at the highest rate, uncompressed.
    if (parameters.bit_rate < 0 || parameters.bit_rate > int64_t(kHighestRate) * kMostChannels * 64)
        return damaged(utf8(u8"文件头里的码率不合理"));
    if (parameters.bits_per_coded_sample < 0 || parameters.bits_per_coded_sample > 64 ||
        parameters.bits_per_raw_sample < 0 || parameters.bits_per_raw_sample > 64)
        return damaged(utf8(u8"文件头里的采样位数不合理"));
    if (parameters.extradata_size < 0 || parameters.extradata_size > kLargestBlock)
        return damaged(utf8(u8"文件头里的编码参数不合理"));
    return done();
}

Status checkDuration(int64_t durationMs, int64_t fileBytes) {
    // An unknown length, such as -1, has nothing to compare and passes.
    if (durationMs <= 0) return done();
    // Seconds the bytes could hold at the least byte rate of any song.
    if (durationMs / 1000 > fileBytes / kLeastBytesPerSecond)
        return damaged(utf8(u8"文件头说它长 ") + std::to_string(durationMs / 1000) +
                       utf8(u8" 秒，文件只有 ") + std::to_string(fileBytes) +
                       utf8(u8" 字节，装不下这么长的声音"));
    return done();
}

Status checkRiffChunks(const ReadAt& readAt, int64_t fileBytes) {
    char head[12];
    // The length test comes first, so a short read never compares unfilled bytes.
    if (readAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return done();
    int64_t offset = 12;
    // A file of a few chunks; thousands are no song's.
    for (int chunks = 0; chunks < 4096; ++chunks) {
        char chunk[8];
        if (readAt(offset, chunk, 8) != 8) return done();
        // Held in 64 bits so that a stated size near 4 GB cannot wrap the sum below.
        const int64_t size = le32(chunk + 4);
        const int64_t end = offset + 8 + size;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A download cut short ends inside its sound; nothing is read past it.
            if (end > fileBytes) return done();
        } else if (end > fileBytes) {
            std::string id(chunk, 4);
            // Bytes outside printable ASCII become question marks, which keeps the message valid
            // UTF-8.
            for (char& c : id)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                    c = '?';
            return damaged(utf8(u8"文件里的“") + id + utf8(u8"”段说它有 ") + std::to_string(size) +
                           utf8(u8" 字节，比整个文件还大"));
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: 5 bytes at
        // offset 12 end at 25, and the next chunk is at 26.
        offset = end + (size & 1);
    }
    return damaged(utf8(u8"文件里的段太多"));
}

}  // namespace maker
