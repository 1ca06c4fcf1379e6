/*
 * Turns a clip into a finished ringtone file: it renders the clip block by block, passes the
 * blocks through an FFmpeg encoder and muxer, and writes the bytes to a HiddenFile that takes its
 * real name only at the end. saveRingtone drives this, checking the length, creating the file,
 * running an Encoder over it and publishing it. Inside an Encoder, open must succeed before write,
 * and drain empties the codec after each frame sent. System errors are noted by writePacket in the
 * shared output_, where failure reads them to choose its message. An MP3 may be measured and
 * encoded a second time into the same file.
 */
#include "maker/encoder.h"

#include "maker/decoder.h"
#include "maker/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

namespace maker {

namespace {

// The muxer and encoder are looked up by these names at run time; an FFmpeg build may lack either,
// which open reports.
struct FormatInfo {
    const char* muxer;
    const char* encoder;
    // In bits per second, so a stereo m4r gets 2 * 128000 = 256000. Zero leaves the codec's rate
    // unset, since PCM's follows from its sample size.
    int64_t bitRatePerChannel;
};

FormatInfo infoOf(Format format) {
    switch (format) {
        case Format::m4r:
            return {"ipod", "aac", 128000};
        case Format::ogg:
            return {"ogg", "libvorbis", 96000};
        case Format::mp3:
            return {"mp3", "libmp3lame", 128000};
        case Format::wav:
            return {"wav", "pcm_s16le", 0};
    }
    return {"wav", "pcm_s16le", 0};
}

// The hidden file, written through FFmpeg's own buffering; the first error
// of the system is kept for the message.
struct Output {
    // Borrowed from the HiddenFile, which closes it.
    int fd;
    int error = 0;
};

// FFmpeg calls this with a full buffer or at a flush. write may take fewer bytes than asked, so it
// loops until nothing is left, and a call interrupted by a signal is simply repeated. The errno is
// stored because FFmpeg may report it only later, or in another form.
int writePacket(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<Output*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t wrote = ::write(out->fd, data, size_t(left));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            out->error = errno;
            return AVERROR(errno);
        }
        data += wrote;
        left -= int(wrote);
    }
    return size;
}

// Muxers go back to fill in sizes that they learn only at the end, so the file has to be seekable.
int64_t seekTo(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<Output*>(opaque);
    // A question about the size must not move the position: it goes to the end to learn it, then
    // back to where it was.
    if (whence & AVSEEK_SIZE) {
        const off_t here = ::lseek(out->fd, 0, SEEK_CUR);
        const off_t end = ::lseek(out->fd, 0, SEEK_END);
        ::lseek(out->fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is FFmpeg's own flag, meaningless to lseek, so it is removed from whence.
    const off_t at = ::lseek(out->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768, while 1.0 would give 32768 and is
// held at 32767 instead of wrapping to a negative sample.
int16_t toShort(float s) {
    return int16_t(std::clamp(std::lrint(double(s) * 32768.0), -32768L, 32767L));
}

// Copies `count` interleaved frames into the encoder's layout.
void fill(AVFrame& frame, const float* in, int channels, int count) {
    // The planar formats want one array per channel, so sample i of channel c is picked from in[i
    // * channels + c]. With stereo, the right channel takes in[1], in[3], in[5] and so on.
    switch (frame.format) {
        case AV_SAMPLE_FMT_FLTP:
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<float*>(frame.extended_data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = std::clamp(in[i * channels + c], -1.0f, 1.0f);
            }
            break;
        case AV_SAMPLE_FMT_S16P:
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<int16_t*>(frame.extended_data[c]);
                for (int i = 0; i < count; ++i) out[i] = toShort(in[i * channels + c]);
            }
            break;
        case AV_SAMPLE_FMT_S32P:
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<int32_t*>(frame.extended_data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = int32_t(toShort(in[i * channels + c])) << 16;
            }
            break;
        // chooseFormat returns only the four formats handled here, so what remains is interleaved
        // like the input and is copied straight through.
        default: {  // AV_SAMPLE_FMT_S16
            auto* out = reinterpret_cast<int16_t*>(frame.data[0]);
            for (int i = 0; i < count * channels; ++i) out[i] = toShort(in[i]);
        }
    }
}

// The order of `wanted` decides, not the codec's own: float comes first because it needs no
// rounding before a lossy encoder. A format added here needs its case in fill.
AVSampleFormat chooseFormat(const AVCodec& codec) {
    const AVSampleFormat wanted[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P,
                                     AV_SAMPLE_FMT_S32P};
    for (AVSampleFormat w : wanted)
        for (const AVSampleFormat* f = codec.sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == w) return w;
    return AV_SAMPLE_FMT_NONE;
}

// Serves for one encoding: the codec and the container can't be started again, so a second pass
// takes a new Encoder. It must stay where it is once opened, because the I/O context holds the
// address of output_.
class Encoder {
public:
    Encoder(const Clip& clip, Format format, std::stop_token stop)
        : clip_(clip), format_(format), stop_(std::move(stop)) {}

    Status run(HiddenFile& file, const std::string& title) {
        output_.fd = file.fd();
        if (Status opened = open(title); !opened) return opened;
        if (Status written = write(); !written) return written;
        return done();
    }

private:
    // Tells a failed write from a failed encoding by the errno that writePacket left. It suits the
    // calls that can reach the file, while pure codec errors are reported directly.
    Error failure() const {
        if (output_.error == ENOSPC || output_.error == EDQUOT || output_.error == EFBIG)
            return fail(u8"磁盘已满，铃声没有保存");
        if (output_.error != 0) return fail(u8"写入铃声文件时出错，铃声没有保存");
        return fail(u8"铃声编码失败");
    }

    Status open(const std::string& title) {
        const FormatInfo info = infoOf(format_);
        const AVCodec* codec = avcodec_find_encoder_by_name(info.encoder);
        const AVOutputFormat* muxer = av_guess_format(info.muxer, nullptr, nullptr);
        if (!codec || !muxer) return fail(u8"这台电脑的 FFmpeg 缺少这种格式的编码器");
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0)
            return fail(u8"内存不足，无法编码铃声");
        container_.reset(raw);
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        if (!buffer) return fail(u8"内存不足，无法编码铃声");
        // The buffer belongs to this function until the context exists, hence the av_free on
        // failure. Afterwards io_'s deleter frees both.
        io_.reset(avio_alloc_context(buffer, kBuffer, 1, &output_, nullptr, writePacket, seekTo));
        if (!io_) {
            av_free(buffer);
            return fail(u8"内存不足，无法编码铃声");
        }
        raw->pb = io_.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;

        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) return fail(u8"内存不足，无法编码铃声");
        codec_->sample_rate = kSampleRate;
        av_channel_layout_default(&codec_->ch_layout, clip_.channels());
        codec_->sample_fmt = chooseFormat(*codec);
        if (codec_->sample_fmt == AV_SAMPLE_FMT_NONE) return fail(u8"铃声编码失败");
        // Left alone for PCM, whose entry in infoOf is 0.
        if (info.bitRatePerChannel) codec_->bit_rate = info.bitRatePerChannel * clip_.channels();
        if (format_ == Format::m4r) codec_->profile = FF_PROFILE_AAC_LOW;
        codec_->time_base = {1, kSampleRate};
        // Such containers keep the codec's setup data in their own header, not in the packets. The
        // flag has to be set before avcodec_open2, which produces that data.
        if (muxer->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0) return fail(u8"铃声编码器无法启动");

        stream_ = avformat_new_stream(raw, nullptr);
        if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0)
            return fail(u8"内存不足，无法编码铃声");
        // Only a request: avformat_write_header may choose another time base, which is why drain
        // rescales each packet.
        stream_->time_base = codec_->time_base;
        if (!title.empty()) {
            av_dict_set(&raw->metadata, "title", title.c_str(), 0);
            // In Ogg the comments belong to each logical stream, so the title is put on the stream
            // as well.
            if (format_ == Format::ogg) av_dict_set(&stream_->metadata, "title", title.c_str(), 0);
        }
        if (avformat_write_header(raw, nullptr) < 0) return failure();
        return done();
    }

    Status write() {
        ffmpeg::Frame frame(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame || !packet_) return fail(u8"内存不足，无法编码铃声");
        const bool variable = codec_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        // Codecs with a fixed frame size accept a shorter frame only as the last one. PCM takes
        // any length, so 4096 is used: a clip of 10000 frames goes out as 4096, 4096 and 1808.
        const int size = codec_->frame_size > 0 && !variable ? codec_->frame_size : 4096;
        const int64_t frames = clip_.frames();
        std::vector<float> rendered;
        for (int64_t at = 0; at < frames; at += size) {
            if (stop_.stop_requested()) return fail(Fault::cancelled, u8"已取消");
            const int count = int(std::min<int64_t>(size, frames - at));
            frame->nb_samples = count;
            frame->format = codec_->sample_fmt;
            frame->sample_rate = kSampleRate;
            // The buffer is sized from the format, sample count and layout, so these are set
            // first, and again on each turn because av_frame_unref below clears them.
            if (av_channel_layout_copy(&frame->ch_layout, &codec_->ch_layout) < 0 ||
                av_frame_get_buffer(frame.get(), 0) < 0)
                return fail(u8"内存不足，无法编码铃声");
            rendered.resize(size_t(count * clip_.channels()));
            clip_.render(at, count, rendered.data());
            fill(*frame, rendered.data(), clip_.channels(), count);
            // The codec's time base is one frame of audio, so the position in the clip is the
            // timestamp itself.
            frame->pts = at;
            if (avcodec_send_frame(codec_.get(), frame.get()) < 0) return fail(u8"铃声编码失败");
            // The encoder keeps its own reference if it still needs the samples. Without this, the
            // next av_frame_get_buffer would leak the buffer.
            av_frame_unref(frame.get());
            if (Status drained = drain(); !drained) return drained;
        }
        // A null frame marks the end: encoders hold back some audio, and this drain collects it
        // before the trailer is written.
        if (avcodec_send_frame(codec_.get(), nullptr) < 0) return fail(u8"铃声编码失败");
        if (Status drained = drain(); !drained) return drained;
        if (av_write_trailer(container_.get()) < 0) return failure();
        // The last bytes may still sit in the I/O buffer, so a full disk can show up only here.
        // The check has to follow the flush.
        avio_flush(io_.get());
        if (io_->error < 0 || output_.error != 0) return failure();
        return done();
    }

    // Takes every packet that is ready. EAGAIN means that the codec wants more input and EOF that
    // it is flushed, and both are normal ends. Emptying it after each frame keeps the next
    // avcodec_send_frame from being refused.
    Status drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec_.get(), packet_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return done();
            if (got < 0) return fail(u8"铃声编码失败");
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // This call takes over the packet's data and leaves packet_ blank, ready for the next
            // turn.
            if (av_interleaved_write_frame(container_.get(), packet_.get()) < 0) return failure();
        }
    }

    // Held by reference, so the clip must outlive the encoder.
    const Clip& clip_;
    Format format_;
    std::stop_token stop_;
    Output output_{-1};
    ffmpeg::Output container_;
    ffmpeg::Io io_;
    ffmpeg::Codec codec_;
    ffmpeg::Packet packet_;
    AVStream* stream_ = nullptr;
};

// Below the limit, what the file's true peak keeps: the lossy encoders'
// peaks move a little between two encodings of nearly the same samples.
constexpr double kLossyPeakMargin = 0.2;

// The gain to add to a clip whose file has `level`: towards the target, as
// far as the true peak's limit lets it.
double correction(const Clip& clip, const Level& level, double margin) {
    // Silence has no finite loudness, and no gain would bring it to a target.
    if (!clip.target || !std::isfinite(level.loudness)) return 0;
    const double toTarget = *clip.target - level.loudness;
    // With a target of -14, a limit of -1 and a margin of 0.2, a file at -14.5 with its peak at -3
    // gets min(0.5, 1.8) = 0.5. With its peak at -1 it gets min(0.5, -0.2) = -0.2: the peak wins,
    // and the clip is turned down.
    const double toPeak = clip.truePeakLimit - margin - level.truePeak;
    return std::min(toTarget, toPeak);
}

// The level of an encoded file as a player decodes it.
Result<Level> measureFile(const std::filesystem::path& path, std::stop_token stop) {
    DecodeOptions options;
    options.waveform = false;
    options.loudness = false;
    options.beats = false;
    Result<Song> song = decodeSong(path, options, {}, stop);
    if (!song) return fail(u8"无法读回刚编码的铃声来测量响度");
    // Nothing was set in options.keep, so this spans the whole decoded file, with any padding that
    // the encoder added.
    const Clip whole(song.value(), {0, song->keptFrames()}, 0, 0);
    return measureLevel(whole, std::move(stop));
}

}  // namespace

std::optional<Format> formatOfName(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    // tolower is undefined for negative values, which a plain char holds for bytes of non-ASCII
    // names, hence the cast.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".m4r") return Format::m4r;
    if (extension == ".ogg") return Format::ogg;
    if (extension == ".mp3") return Format::mp3;
    if (extension == ".wav") return Format::wav;
    return std::nullopt;
}

const char* extensionOf(Format format) {
    switch (format) {
        case Format::m4r:
            return ".m4r";
        case Format::ogg:
            return ".ogg";
        case Format::mp3:
            return ".mp3";
        case Format::wav:
            return ".wav";
    }
    return ".wav";
}

Status checkLength(Format format, int64_t frames) {
    // Exactly 40 s still passes; one frame more is refused.
    if (format == Format::m4r && frames > kLongestM4rFrames)
        return fail(u8"iPhone 铃声（.m4r）最长 40 秒：请把选区缩短到 40 秒以内");
    return done();
}

Result<Saved> saveRingtone(const Clip& clip, Format format, const std::string& title,
                           const std::filesystem::path& target, TakenName taken,
                           std::stop_token stop) {
    av_log_set_level(AV_LOG_QUIET);  // failures come back as messages
    if (Status fits = checkLength(format, clip.frames()); !fits) return fits.error();
    if (clip.frames() <= 0) return fail(u8"选区是空的：结尾必须在开头之后");
    // From here on, each early return destroys `file`, which deletes the unfinished work file.
    Result<HiddenFile> file = HiddenFile::create(target);
    if (!file) return file.error();
    // When this is false, `level` stays empty and the result carries none.
    const bool leveled = clip.target && std::isfinite(clip.before.loudness);
    // A copy, so that the corrected gain never reaches the caller's clip.
    Clip written = clip;
    std::optional<Level> level;
    // WAV holds the samples as rendered, and AAC and Vorbis at these rates
    // keep their level within 0.2 LU: the prediction is the file's level.
    // An MP3 comes out about half a unit quieter than its samples, so it is
    // read back, measured and, where it is off, encoded once more.
    if (leveled && format != Format::mp3) level = written.after;
    if (Status encoded = Encoder(written, format, stop).run(file.value(), title); !encoded)
        return encoded.error();
    if (leveled && format == Format::mp3) {
        Result<Level> measured = measureFile(file->path(), stop);
        if (!measured) return measured.error();
        level = measured.value();
        const double more = correction(written, *level, kLossyPeakMargin);
        // The correction can be negative, when the file came out too loud or its peak too high, so
        // its size is compared.
        if (std::abs(more) > kLoudnessTolerance) {
            written.setGain(written.gain() + more);
            // The second encoding may be shorter than the first, whose tail would otherwise remain
            // at the end of the file.
            if (Status emptied = file->rewind(); !emptied) return emptied.error();
            if (Status encoded = Encoder(written, format, stop).run(file.value(), title); !encoded)
                return encoded.error();
            // Computed, not measured again: a gain in dB moves loudness and peak by the same
            // amount, so -14.5 with 0.5 more is taken as -14.
            level = Level{level->loudness + more, level->truePeak + more};
        }
    }
    Result<std::filesystem::path> published = file->publish(taken);
    if (!published) return published.error();
    return Saved{published.value(), level};
}

}  // namespace maker
