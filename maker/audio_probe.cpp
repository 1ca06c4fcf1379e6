#include "maker/audio_probe.h"

#include "maker/audio_limits.h"
#include "maker/ffmpeg_handles.h"
#include "maker/sound_stream.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace maker {
namespace {

// The probe's work on one file: the thread's processor time (so that a busy
// machine does not make a good file look bad) and the bytes read.
constexpr int64_t kWorkNs = 100'000'000;
constexpr int64_t kReadBytes = 4 * kProbeBytes;

int64_t threadNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Where the bytes come from: a file read with pread, or a block of memory.
// Reading ends, as an error, once the probe has spent its work.
class Source {
public:
    virtual ~Source() = default;
    int read(uint8_t* buffer, int size) {
        if (spent()) return AVERROR_EXIT;
        if (end_ >= 0) {
            if (position() >= end_) return AVERROR_EOF;
            size = int(std::min<int64_t>(size, end_ - position()));
        }
        const int n = readSome(buffer, size);
        if (n > 0) read_ += n;
        return n;
    }
    virtual int64_t seek(int64_t offset, int whence) = 0;
    // Up to `size` bytes at an offset, without moving.
    virtual int64_t readAt(int64_t offset, char* into, int64_t size) = 0;
    virtual int64_t position() const = 0;
    bool spent() const { return read_ > kReadBytes || threadNs() - started_ > kWorkNs; }
    // A part of the work, 0 to 1, is spent.
    bool spentPart(double part) const {
        return double(read_) > part * kReadBytes || double(threadNs() - started_) > part * kWorkNs;
    }
    // Reading ends, as the file's end, at `end` (or nowhere, for -1).
    void endAt(int64_t end) { end_ = end; }

private:
    virtual int readSome(uint8_t* buffer, int size) = 0;
    int64_t started_ = threadNs();
    int64_t read_ = 0;
    int64_t end_ = -1;
};

// Moves a position within `size` bytes as AVIO asks.
int64_t move(int64_t& position, int64_t size, int64_t offset, int whence) {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    position = offset;
    return offset;
}

class FileSource final : public Source {
public:
    FileSource(int fd, int64_t size) : fd_(fd), size_(size) {}
    int64_t seek(int64_t offset, int whence) override {
        return move(position_, size_, offset, whence);
    }
    int64_t position() const override { return position_; }
    int64_t readAt(int64_t offset, char* into, int64_t size) override {
        for (;;) {
            const ssize_t n = ::pread(fd_, into, static_cast<size_t>(size), offset);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

private:
    int readSome(uint8_t* buffer, int size) override {
        if (position_ >= size_) return AVERROR_EOF;
        const int64_t n = readAt(position_, reinterpret_cast<char*>(buffer), size);
        if (n < 0) return AVERROR(EIO);
        if (n == 0) return AVERROR_EOF;
        position_ += n;
        return static_cast<int>(n);
    }

    int fd_;
    int64_t size_;
    int64_t position_ = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    int64_t seek(int64_t offset, int whence) override {
        return move(position_, static_cast<int64_t>(bytes_.size()), offset, whence);
    }
    int64_t position() const override { return position_; }
    int64_t readAt(int64_t offset, char* into, int64_t size) override {
        const auto total = static_cast<int64_t>(bytes_.size());
        if (offset < 0 || offset >= total) return 0;
        const int64_t n = std::min(size, total - offset);
        std::memcpy(into, bytes_.data() + offset, static_cast<size_t>(n));
        return n;
    }

private:
    int readSome(uint8_t* buffer, int size) override {
        const int64_t n = readAt(position_, reinterpret_cast<char*>(buffer), size);
        if (n <= 0) return AVERROR_EOF;
        position_ += n;
        return static_cast<int>(n);
    }

    std::string_view bytes_;
    int64_t position_ = 0;
};

int readPacket(void* opaque, uint8_t* buffer, int size) {
    return static_cast<Source*>(opaque)->read(buffer, size);
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    return static_cast<Source*>(opaque)->seek(offset, whence);
}

int spentWork(void* opaque) { return static_cast<const Source*>(opaque)->spent(); }

// Text that a web server or an editor makes: markup, or printable bytes only.
bool looksLikeText(std::string_view head) {
    size_t i = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < head.size() && std::strchr(" \t\r\n", head[i]) != nullptr) ++i;
    if (i < head.size() && (head[i] == '<' || head[i] == '{')) return true;
    if (head.size() - i < 16) return false;
    for (; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// The RIFF header's promise of the file's size; 0 where it makes none.
uint64_t riffPromise(std::string_view head) {
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(head.data()) + 4;
    const uint64_t size = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint64_t>(b[3]) << 24);
    return size == 0xFFFFFFFF || size == 0 ? 0 : size + 8;
}

// A length guessed from the bit rate and the file's size holds only when
// the file is sound to its end; bytes after the last frame (zeros that pad a
// copy, a tag, anything appended) are no time. The frames are read from the
// start as far as a part of the probe's work goes: to the file's end, that
// is the true length. Else the end of the file is looked at, and where it
// holds no frames, the last place that does is found by halving, and the
// length is that place at the bit rate, as an estimate.
struct Measured {
    int64_t durationMs = -1;
    bool approximate = false;
};

// The bytes of one look for frames at a place.
constexpr int64_t kLookBytes = 16 * 1024;

// A packet of the stream that is a frame: at the end of what is read, a
// parser hands over the bytes it holds as one packet, frame or not.
bool isFrame(const AVPacket& packet, int index) {
    return packet.stream_index == index && packet.size > 0 && packet.size < kLookBytes / 2;
}

// Whether frames of the stream `index` begin within kLookBytes of `offset`.
bool framesAt(AVFormatContext& context, Source& source, int index, int64_t offset) {
    if (av_seek_frame(&context, -1, offset, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0) return false;
    source.endAt(offset + kLookBytes);
    ffmpeg::Packet packet(av_packet_alloc());
    int frames = 0;
    while (packet && frames < 2 && av_read_frame(&context, packet.get()) >= 0) {
        frames += isFrame(*packet, index);
        av_packet_unref(packet.get());
    }
    source.endAt(-1);
    return frames == 2;
}

Measured measureFrames(AVFormatContext& context, Source& source, int index, int64_t size,
                       int64_t guessedMs) {
    const AVStream* stream = context.streams[index];
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet) return {guessedMs, true};
    // The first pass reads 128 KB at most (a short song's frames; a longer
    // one's length is checked at its end), and half of the probe's work.
    const int64_t firstEnd = std::min(size, kProbeBytes / 2);
    source.endAt(firstEnd);
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, lastEnd = 0;
    int read = 0;
    while ((read = av_read_frame(&context, packet.get())) >= 0) {
        if (isFrame(*packet, index) && packet->pts != AV_NOPTS_VALUE) {
            if (first == AV_NOPTS_VALUE) first = packet->pts;
            last = std::max(last, packet->pts + packet->duration);
            if (packet->pos >= 0) lastEnd = packet->pos + packet->size;
        }
        av_packet_unref(packet.get());
        if (source.spentPart(0.5)) break;
    }
    source.endAt(-1);
    const auto heard = [&] {
        return first == AV_NOPTS_VALUE
                   ? int64_t(0)
                   : av_rescale_q(last - first, stream->time_base, AVRational{1, 1000});
    };
    if (read == AVERROR_EOF && firstEnd == size) return {heard(), false};
    if (source.spent()) return {guessedMs, true};
    // The file's end holds frames: the guess from its size stands.
    const int64_t tail = std::max<int64_t>(lastEnd, size - kLookBytes);
    if (framesAt(context, source, index, tail)) return {guessedMs, false};
    int64_t low = lastEnd, high = tail;
    while (high - low > kLookBytes && !source.spentPart(0.9)) {
        const int64_t middle = low + (high - low) / 2;
        (framesAt(context, source, index, middle) ? low : high) = middle;
    }
    const int64_t bitRate =
        stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : context.bit_rate;
    // No frames found past those the first pass read: they are the song.
    if (low == lastEnd && lastEnd > 0) return {heard(), false};
    if (bitRate <= 0) return {guessedMs, true};
    return {std::max(heard(), av_rescale(low + kLookBytes / 2, 8000, bitRate)), true};
}

AudioProbe probe(Source& source, int64_t size, std::string_view head, std::string_view name) {
    limitFfmpeg();
    if (size == 0) return {AudioKind::empty, -1};
    const AudioProbe refused{looksLikeText(head) ? AudioKind::webPage : AudioKind::notAudio, -1};
    // A chunk larger than the file would be allocated whole by the demuxer.
    if (!checkRiffChunks([&](int64_t offset, char* into,
                             int64_t count) { return source.readAt(offset, into, count); },
                         size))
        return refused;

    // The input is closed before the I/O it reads through goes.
    ffmpeg::Io io;
    constexpr int kBufferSize = 16 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return {AudioKind::unreadable, -1};
    io.reset(avio_alloc_context(buffer, kBufferSize, 0, &source, readPacket, nullptr, seekTo));
    if (!io) {
        av_free(buffer);
        return {AudioKind::unreadable, -1};
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) return {AudioKind::unreadable, -1};
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = kProbeBytes;
    context->format_probesize = static_cast<int>(kProbeBytes);
    context->max_analyze_duration = AV_TIME_BASE / 2;
    context->interrupt_callback = {spentWork, &source};

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The name only gives the probe a hint; no file is opened by it.
    const std::string url(name.substr(0, std::min<size_t>(name.size(), 1024)));
    // A failed open frees the context itself.
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return refused;
    const ffmpeg::Input input(context);
    // What the headers say is checked before any decoder is opened for it.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (const AVCodecParameters* p = context->streams[i]->codecpar;
            p->codec_type == AVMEDIA_TYPE_AUDIO && !checkAudioParameters(*p, false))
            return refused;
    int index = chooseSoundStream(*context);
    if (index < 0 && context->nb_streams > 0) return {AudioKind::noSound, -1};
    if (avformat_find_stream_info(context, nullptr) < 0 || source.spent()) return refused;
    if (index < 0) index = chooseSoundStream(*context);
    if (index < 0) return context->nb_streams > 0 ? AudioProbe{AudioKind::noSound, -1} : refused;
    const AVStream* stream = context->streams[index];
    if (!checkAudioParameters(*stream->codecpar, true)) return refused;
    int64_t durationMs = -1;
    if (stream->duration > 0 && stream->time_base.den > 0)
        durationMs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    else if (context->duration > 0)
        durationMs = av_rescale(context->duration, 1000, AV_TIME_BASE);
    if (durationMs < 0) return {AudioKind::notAudio, -1};
    if (context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE &&
        riffPromise(head) == 0) {
        const Measured measured = measureFrames(*context, source, index, size, durationMs);
        if (measured.durationMs <= 0) return {AudioKind::notAudio, -1};
        if (!checkDuration(measured.durationMs, size)) return {AudioKind::notAudio, -1};
        return {AudioKind::audio, measured.durationMs, measured.approximate};
    }

    // Headers that promise more bytes than the file has: a download cut
    // short. The length is what the bytes there hold.
    uint64_t promised = riffPromise(head);
    const int64_t bitRate = stream->codecpar->bit_rate;
    if (promised == 0 && bitRate > 0 && durationMs > 0)
        promised = static_cast<uint64_t>(av_rescale(bitRate, durationMs, 8000));
    const auto actual = static_cast<uint64_t>(size);
    if (promised > actual + 4096 && actual < promised - promised / 10) {
        if (bitRate > 0 && riffPromise(head) == 0)
            durationMs = av_rescale(static_cast<int64_t>(actual), 8000, bitRate);
        if (!checkDuration(durationMs, size)) return {AudioKind::notAudio, -1};
        return {AudioKind::truncated, durationMs};
    }
    // A length that no coding could put in the file's bytes.
    if (!checkDuration(durationMs, size)) return {AudioKind::notAudio, -1};
    return {AudioKind::audio, durationMs};
}

}  // namespace

AudioProbe probeAudioFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {AudioKind::unreadable, -1};
    struct stat info {};
    AudioProbe result{AudioKind::unreadable, -1};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char head[512];
        ssize_t n = 0;
        do n = ::pread(fd, head, sizeof head, 0);
        while (n < 0 && errno == EINTR);
        if (n >= 0) {
            FileSource source(fd, info.st_size);
            result = probe(source, info.st_size, std::string_view(head, static_cast<size_t>(n)),
                           path.filename().native());
        }
    }
    ::close(fd);
    return result;
}

AudioProbe probeAudioBytes(std::string_view bytes, std::string_view name) {
    MemorySource source(bytes);
    return probe(source, static_cast<int64_t>(bytes.size()), bytes.substr(0, 512), name);
}

}  // namespace maker
