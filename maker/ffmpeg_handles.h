// Owning handles of FFmpeg's and libebur128's objects: each a unique_ptr
// whose deleter is the library's own free call. Header-only, so that any
// code over FFmpeg (the maker, the demo catalogue's encoder) owns them alike.
#pragma once

extern "C" {
#include <ebur128.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace maker::ffmpeg {

struct FreeInput {  // an opened input: closed, and its own I/O with it
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FreeOutput {  // an output's context; custom I/O is freed on its own
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeIo {  // a custom AVIOContext with the buffer it owns
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreeResampler {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeMeter {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

using Input = std::unique_ptr<AVFormatContext, FreeInput>;
using Output = std::unique_ptr<AVFormatContext, FreeOutput>;
using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Io = std::unique_ptr<AVIOContext, FreeIo>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Resampler = std::unique_ptr<SwrContext, FreeResampler>;
using Meter = std::unique_ptr<ebur128_state, FreeMeter>;

}  // namespace maker::ffmpeg
