/*
 * Encodes a tune as an MP3 file held wholly in memory. encodeMp3 renders the tune frame by frame
 * into the LAME encoder, drain passes the finished packets to the muxer, and the muxer writes
 * through the callbacks of MemoryFile. At the end the encoder is flushed first, then the trailer
 * is written, then the output buffer is emptied, since each step can still produce bytes for the
 * next. A failure at any step gives an empty string.
 */
#include "mp3.h"

#include "tune.h"

#include "maker/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace demo {
namespace {

constexpr int kIoBufferSize = 1 << 16;

// The muxer's output file. It must be seekable, because the MP3 muxer goes back to complete the
// Xing header once the audio is written.
struct MemoryFile {
    std::string bytes;
    size_t position = 0;

    // Overwrites from the current position and grows only as needed: 5 bytes at position 8 of a
    // 10-byte file make it 13 bytes long.
    static int write(void* opaque, uint8_t* data, int size) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        const auto count = static_cast<size_t>(size);
        if (file.bytes.size() < file.position + count) file.bytes.resize(file.position + count);
        std::memcpy(file.bytes.data() + file.position, data, count);
        file.position += count;
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        const auto size = static_cast<int64_t>(file.bytes.size());
        int64_t target = 0;
        // FFmpeg may add the force flag to whence, so it is masked off before the comparison.
        // AVSEEK_SIZE only asks for the size and must not move the position.
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = static_cast<int64_t>(file.position) + offset;
                break;
            case SEEK_END:
                target = size + offset;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (target < 0) return AVERROR(EINVAL);
        file.position = static_cast<size_t>(target);
        return target;
    }
};

// Hands the packets the encoder has ready to the muxer; false on an error.
bool drain(AVCodecContext* codec, AVFormatContext* format, AVPacket* packet) {
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet);
        // Neither is an error: the encoder wants more input, or it has been flushed to its end.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        // The encoder counts in samples, while the muxer may have chosen another time base for the
        // stream when it wrote the header.
        av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
        packet->stream_index = 0;
        if (av_write_frame(format, packet) < 0) return false;
    }
}

}  // namespace

std::string encodeMp3(const Tune& tune, int bitRate) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libmp3lame");
    if (encoder == nullptr) return {};
    maker::ffmpeg::Codec codec(avcodec_alloc_context3(encoder));
    if (!codec) return {};
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = tune.sampleRate();
    codec->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    codec->bit_rate = bitRate;
    // LAME's quicker search: some twice as fast as its default, and as good
    // for these plain tones.
    codec->compression_level = 7;
    codec->time_base = {1, tune.sampleRate()};
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return {};

    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, nullptr, "mp3", nullptr) < 0) return {};
    maker::ffmpeg::Output format(made);
    // Keeps things that vary, such as the library's version, out of the file.
    format->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0)
        return {};
    stream->time_base = codec->time_base;

    // Declared before io, so it is destroyed after it and the callbacks' pointer stays valid.
    MemoryFile file;
    // Room for the whole file from the start, so that it is not copied as it grows.
    file.bytes.reserve(tune.sampleCount() / static_cast<size_t>(tune.sampleRate()) *
                           static_cast<size_t>(bitRate) / 8 +
                       kIoBufferSize);
    // FFmpeg may free or replace this buffer itself, so it has to come from av_malloc. If no
    // context is made to take it over, it is freed here.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return {};
    maker::ffmpeg::Io io(avio_alloc_context(buffer, kIoBufferSize, 1, &file, nullptr,
                                            &MemoryFile::write, &MemoryFile::seek));
    if (!io) {
        av_free(buffer);
        return {};
    }
    format->pb = io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(format.get(), nullptr) < 0) return {};

    maker::ffmpeg::Frame frame(av_frame_alloc());
    maker::ffmpeg::Packet packet(av_packet_alloc());
    if (!frame || !packet) return {};
    const auto frameSize = static_cast<size_t>(codec->frame_size > 0 ? codec->frame_size : 1152);
    // An encoder without this ability gets a full last frame, which render fills up with silence
    // past the end. Otherwise 176400 samples in frames of 1152 end with a frame of 144.
    const bool shortLastFrame = (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    for (size_t at = 0; at < tune.sampleCount(); at += frameSize) {
        const size_t count =
            shortLastFrame ? std::min(frameSize, tune.sampleCount() - at) : frameSize;
        // The encoder may still hold the previous frame's data, so each turn takes a new buffer.
        // This also clears the fields, which is why they are all set again.
        av_frame_unref(frame.get());
        frame->nb_samples = static_cast<int>(count);
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return {};
        // Mono planar floats lie in the first plane alone.
        tune.render(at, {reinterpret_cast<float*>(frame->data[0]), count});
        // With a time base of one sample, the timestamp is simply the sample's index.
        frame->pts = static_cast<int64_t>(at);
        if (avcodec_send_frame(codec.get(), frame.get()) < 0 ||
            !drain(codec.get(), format.get(), packet.get()))
            return {};
    }
    // A null frame tells the encoder that no more input comes, so that it gives out the packets it
    // held back.
    if (avcodec_send_frame(codec.get(), nullptr) < 0 ||
        !drain(codec.get(), format.get(), packet.get()) || av_write_trailer(format.get()) < 0)
        return {};
    avio_flush(io.get());
    if (io->error < 0) return {};
    file.bytes.shrink_to_fit();
    // A member is not moved out by a plain return, so the move avoids copying the whole file.
    return std::move(file.bytes);
}

}  // namespace demo
