#include "maker/decoder.h"

#include "base/bounded_queue.h"
#include "base/worker.h"
#include "maker/audio_limits.h"
#include "maker/beats.h"
#include "maker/ffmpeg_handles.h"
#include "maker/sound_stream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>

namespace maker {

int64_t frameAt(double seconds) {
    constexpr double kFarthest = double(kLongestSongFrames) * 1000;
    const double frames = seconds * kSampleRate;
    if (std::isnan(frames)) return 0;
    return std::llround(std::clamp(frames, -kFarthest, kFarthest));
}
double secondsAt(int64_t frame) { return double(frame) / kSampleRate; }

namespace {

int64_t threadNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Opening a file (finding its format, looking at its streams) takes a few
// milliseconds of the thread's time for any song; headers that keep the
// demuxer busy longer are given up on.
constexpr int64_t kOpeningNs = 2'000'000'000;

// The samples are reserved ahead for the length the header gives, at most
// for what the file would hold at 32 kbit/s; a song coded in fewer bytes
// grows its samples as they come.
constexpr int64_t kReservedBytesPerSecond = 4000;

// Whether the demuxer is to give up: a stop was asked, or the opening has
// taken its time.
struct Interruption {
    const std::stop_token* stop;
    int64_t openingEndsNs = 0;  // 0 once the file is open
    bool timedOut() const { return openingEndsNs != 0 && threadNs() > openingEndsNs; }
};

int interrupted(void* opaque) {
    const auto* interruption = static_cast<const Interruption*>(opaque);
    return interruption->stop->stop_requested() || interruption->timedOut();
}

// The RIFF chunks of the file at `path`, read with pread.
Status checkChunksOf(const std::filesystem::path& path, int64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(u8"无法读取歌曲文件：文件不存在或没有读取权限");
    Status checked = checkRiffChunks(
        [fd](int64_t offset, char* into, int64_t count) -> int64_t {
            for (;;) {
                const ssize_t n = ::pread(fd, into, size_t(count), offset);
                if (n < 0 && errno == EINTR) continue;
                return n;
            }
        },
        size);
    ::close(fd);
    return checked;
}

// A thread that takes its owner's items in order and hands each to its
// work; without a thread to be had, the owner does the work as it goes.
// The queue is bounded: the owner waits rather than piling items up.
template <class Item>
class Stage {
public:
    ~Stage() { finish(); }

    void start(std::function<void(Item&)> work) {
        work_ = std::move(work);
        (void)thread_.start("quorvel-stage", [this](std::stop_token) {
            while (std::optional<Item> item = queue_.pop()) work_(*item);
        });
    }

    bool started() const { return thread_.started(); }

    void add(Item item) {
        if (!thread_.started()) return work_(item);
        (void)queue_.pushWaiting(std::move(item));
    }

    // Waits until every item given has been worked on.
    void finish() {
        if (!thread_.started()) return;
        queue_.close();
        thread_.join();
    }

private:
    std::function<void(Item&)> work_;
    base::BoundedQueue<Item> queue_{16};
    base::Worker thread_;
};

// The waveform and the short-term loudness along the song, built on a
// thread of their own while the decoder goes on, and the beats on another:
// the decoder hands both copies of its samples. The loudness is measured at
// a third of the rate (each three frames averaged, 14.7 kHz, well above the
// K-weighting's shelf), which is plenty to find the loudest part and a third
// of the work.
class Analysis {
public:
    static constexpr int kDecimation = 3;
    static constexpr int64_t kStep = kLoudnessStepFrames / kDecimation;
    static_assert(kStep * kDecimation == kLoudnessStepFrames);

    ~Analysis() { finish(); }

    // Any may be null: that part is not wanted.
    Status open(int channels, Waveform* waveform, std::vector<double>* loudness, Song* beats) {
        channels_ = channels;
        waveform_ = waveform;
        out_ = loudness;
        beatsOf_ = beats;
        if (beatsOf_) beats_ = std::make_unique<BeatTracker>(kSampleRate);
        if (out_) {
            // Only the last step is ever asked of the meter: the short-term
            // window is summed here, from the steps' energies.
            meter_.reset(
                ebur128_init(unsigned(channels), kSampleRate / kDecimation, EBUR128_MODE_M));
            if (!meter_) return fail(u8"内存不足，无法测量响度");
        }
        // The beats on a thread of their own: their tracking is as much
        // work as the rest of the analysis.
        if (waveform_ || meter_) levels_.start([this](Chunk& chunk) { measure(*chunk); });
        if (beats_)
            beatStage_.start([this](Chunk& chunk) {
                beats_->add(chunk->data(), int64_t(chunk->size()) / channels_, channels_);
            });
        return done();
    }

    // The decoder's frames are gathered into chunks of about a second
    // before they are handed on: a hand-over a decoded frame (a few
    // milliseconds of sound) woke the stages so often that the waking was
    // a quarter of the decoder's own time.
    void add(const int16_t* samples, int64_t frames) {
        pending_.insert(pending_.end(), samples, samples + frames * channels_);
        if (int64_t(pending_.size()) >= kChunkFrames * channels_) handOn();
    }

    void finish() {
        if (!pending_.empty()) handOn();
        levels_.finish();
        beatStage_.finish();
        if (beats_) {
            Beats found = beats_->finish();
            beatsOf_->beats = std::move(found.frames);
            beatsOf_->tempo = found.tempo;
            beatsOf_->beatLevels = std::move(found.levels);
            beats_.reset();
        }
    }

private:
    using Chunk = std::shared_ptr<const std::vector<int16_t>>;
    static constexpr int64_t kChunkFrames = 32768;

    void handOn() {
        const auto chunk = std::make_shared<const std::vector<int16_t>>(std::move(pending_));
        pending_ = {};
        pending_.reserve(size_t((kChunkFrames + 4096) * channels_));
        if (waveform_ || meter_) levels_.add(chunk);
        if (beats_) beatStage_.add(chunk);
    }

    void measure(const std::vector<int16_t>& chunk) {
        const int64_t frames = int64_t(chunk.size()) / channels_;
        if (waveform_) waveform_->add(chunk.data(), frames, channels_);
        if (!meter_) return;
        for (int64_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels_; ++c) pair_[c] += chunk[size_t(f * channels_ + c)];
            if (++paired_ < kDecimation) continue;
            paired_ = 0;
            for (int c = 0; c < channels_; ++c) {
                step_[size_t(stepFilled_ * channels_ + c)] =
                    float(pair_[c]) / (32768.0f * kDecimation);
                pair_[c] = 0;
            }
            if (++stepFilled_ == kStep) {
                ebur128_add_frames_float(meter_.get(), step_.data(), size_t(kStep));
                out_->push_back(shortTermLoudness());
                stepFilled_ = 0;
            }
        }
    }

    // The short-term loudness (3 s) up to the step just added. libebur128
    // sums its whole window again on every call, which made the loudness
    // the costliest part of the analysis; a window is the mean of its steps'
    // K-weighted energies, so only the last step is read of it, and the
    // earlier steps' energies are kept here (none before the song: zero, as
    // in the meter's own window).
    double shortTermLoudness() {
        double loudness = -HUGE_VAL;
        if (ebur128_loudness_window(meter_.get(), kStepMs, &loudness) != EBUR128_SUCCESS)
            loudness = -HUGE_VAL;
        // libebur128's loudness of an energy: 10·log10(energy) − 0.691.
        energies_[nextEnergy_] =
            std::isfinite(loudness) ? std::pow(10.0, (loudness + 0.691) / 10) : 0;
        nextEnergy_ = (nextEnergy_ + 1) % energies_.size();
        double sum = 0;
        for (double energy : energies_) sum += energy;
        const double mean = sum / double(energies_.size());
        return mean > 0 ? 10 * std::log10(mean) - 0.691 : -HUGE_VAL;
    }

    static constexpr unsigned kStepMs = 1000 * kLoudnessStepFrames / kSampleRate;
    static_assert(kStepMs * kSampleRate == 1000 * kLoudnessStepFrames);
    static constexpr size_t kShortTermSteps = 3000 / kStepMs;

    int channels_ = 0;
    Waveform* waveform_ = nullptr;
    std::vector<double>* out_ = nullptr;
    std::vector<int16_t> pending_;
    std::array<double, kShortTermSteps> energies_{};
    size_t nextEnergy_ = 0;
    Song* beatsOf_ = nullptr;
    ffmpeg::Meter meter_;
    std::unique_ptr<BeatTracker> beats_;
    Stage<Chunk> levels_;
    Stage<Chunk> beatStage_;
    int pair_[2] = {0, 0};
    int paired_ = 0;
    std::vector<float> step_ = std::vector<float>(size_t(kStep) * 2);
    int64_t stepFilled_ = 0;
};

// Everything that happens to the samples once they are at the fixed rate.
class Sink {
public:
    Sink(Song& song, const DecodeOptions& options) : song_(song), options_(options) {}

    Status open(int channels, int64_t expectedFrames) {
        song_.channels = channels;
        if (analysed())
            if (Status opened =
                    analysis_.open(channels, options_.waveform ? &song_.waveform : nullptr,
                                   options_.loudness ? &song_.shortTermLoudness : nullptr,
                                   options_.beats ? &song_ : nullptr);
                !opened)
                return opened;
        int64_t keep = expectedFrames;
        if (options_.keep) keep = std::min(keep, options_.keep->frames());
        if (keep > 0) song_.samples.reserve(size_t(keep + kSampleRate) * size_t(channels));
        return done();
    }

    // Interleaved frames in the song's order.
    void add(const int16_t* samples, int64_t frames) {
        keep(samples, frames);
        if (analysed()) analysis_.add(samples, frames);
        song_.frames += frames;
    }

    void finish() {
        analysis_.finish();
        if (options_.waveform) song_.waveform.finish();
    }

private:
    // The beats are found beside the waveform or the loudness, never alone.
    bool analysed() const { return options_.waveform || options_.loudness; }

    void keep(const int16_t* samples, int64_t frames) {
        int64_t from = song_.frames;
        int64_t to = from + frames;
        if (options_.keep) {
            from = std::max(from, options_.keep->start);
            to = std::min(to, options_.keep->end);
            if (song_.samples.empty()) song_.keptStart = options_.keep->start;
        }
        if (to <= from) return;
        auto& kept = song_.samples;
        const size_t adding = size_t(to - from) * size_t(song_.channels);
        // Grow by a quarter rather than double: the samples are most of the memory.
        if (kept.size() + adding > kept.capacity())
            kept.reserve(std::max(kept.size() + adding, kept.capacity() + kept.capacity() / 4));
        const int16_t* begin = samples + (from - song_.frames) * song_.channels;
        kept.insert(kept.end(), begin, begin + adding);
    }

    Song& song_;
    const DecodeOptions& options_;
    Analysis analysis_;
};

class Decoder {
    using Frames = std::vector<ffmpeg::Frame>;
    static constexpr size_t kFramesABatch = 32;

public:
    Decoder(const DecodeOptions& options, const Progress& progress, std::stop_token stop)
        : options_(options), progress_(progress), stop_(std::move(stop)), sink_(song_, options) {}

    Result<Song> run(const std::filesystem::path& path) {
        if (Status opened = open(path); !opened) return opened.error();
        // With the whole song to analyse, the resampling and what follows
        // it run on a stage of their own beside the decoding: on one thread
        // the two were the slowest part of reading a song.
        if (options_.waveform || options_.loudness)
            sound_.start([this](Frames& frames) { takeAll(frames); });
        seekNearKept();
        if (Status decoded = decode(); !decoded) return decoded.error();
        if (song_.frames == 0) return fail(u8"文件里没有能解码的声音，文件可能已损坏");
        sink_.finish();
        if (progress_) progress_(1.0);
        return std::move(song_);
    }

private:
    Status open(const std::filesystem::path& path) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error) return fail(u8"无法读取歌曲文件：文件不存在或没有读取权限");
        if (size == 0) return fail(u8"歌曲文件是空的（0 字节）");
        if (Status chunks = checkChunksOf(path, int64_t(size)); !chunks) return chunks;
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) return fail(u8"内存不足，无法打开歌曲");
        interruption_.openingEndsNs = threadNs() + kOpeningNs;
        raw->interrupt_callback = {interrupted, &interruption_};
        AVDictionary* formatOptions = nullptr;
        av_dict_set(&formatOptions, "format_whitelist", kAudioFormats, 0);
        av_dict_set(&formatOptions, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &formatOptions);
        av_dict_free(&formatOptions);
        if (opened < 0) return openFailed(u8"无法识别这个文件：它不是能读取的音频文件");
        format_.reset(raw);
        // What the headers say is checked before any decoder is opened for it.
        for (unsigned i = 0; i < raw->nb_streams; ++i)
            if (const AVCodecParameters* p = raw->streams[i]->codecpar;
                p->codec_type == AVMEDIA_TYPE_AUDIO)
                if (Status sane = checkAudioParameters(*p, false); !sane) return sane;
        // A video's pictures are never read: only its sound is looked at.
        stream_ = chooseSoundStream(*raw);
        if (stream_ < 0 && raw->nb_streams > 0) return fail(Fault::noSound, u8"这个文件里没有声音");
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return openFailed(u8"无法读取这个文件的声音：文件可能已损坏");
        if (interruption_.timedOut()) return openFailed(nullptr);
        // A format whose streams appear only once its packets are read.
        if (stream_ < 0) stream_ = chooseSoundStream(*raw);
        if (stream_ < 0) return fail(Fault::noSound, u8"这个文件里没有声音");
        AVStream* stream = raw->streams[stream_];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return fail(u8"不支持这个文件的声音编码");
        if (Status sane = checkAudioParameters(*stream->codecpar, true); !sane) return sane;
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0 ||
            avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return fail(u8"不支持这个文件的声音编码");
        if (const AVDictionaryEntry* title = av_dict_get(raw->metadata, "title", nullptr, 0))
            song_.title = title->value;
        else if (const AVDictionaryEntry* own = av_dict_get(stream->metadata, "title", nullptr, 0))
            song_.title = own->value;

        // A length the file's size cannot hold is not taken: a header that
        // lies, or a download cut short after its header. What is there is
        // decoded, and its own length counts.
        int64_t expected = 0;
        if (raw->duration > 0 &&
            checkDuration(av_rescale(raw->duration, 1000, AV_TIME_BASE), int64_t(size)))
            expected = av_rescale(raw->duration, kSampleRate, AV_TIME_BASE);
        // A length guessed from the bit rate and the file's size is no
        // length at all when the file holds other bytes after its frames
        // (zeros that pad a copy): the frames decoded tell it, and a song
        // too long is refused as they come. A length the headers state
        // tells a file cut short.
        if (raw->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            expected = std::min(expected, options_.maxFrames);
        else
            declared_ = expected;
        if (expected > options_.maxFrames) return tooLong();
        interruption_.openingEndsNs = 0;
        const int channels = codec_->ch_layout.nb_channels == 1 ? 1 : 2;
        fileSize_ = raw->pb ? avio_size(raw->pb) : -1;
        // Room for what the header promises, as far as the file's size makes
        // it likely: a lie about the length is not taken for memory.
        const int64_t likely = int64_t(size) / kReservedBytesPerSecond * kSampleRate;
        return sink_.open(channels, std::min(expected, likely));
    }

    Status decode() {
        Status read = readAll();
        if (!batch_.empty()) sound_.add(std::move(batch_));
        batch_.clear();
        sound_.finish();
        if (soundFailure_) return *soundFailure_;
        // Read no further than the part wanted: neither flushed nor judged cut short.
        if (!read || !readToEnd_) return read;
        if (resampler_)
            if (Status flushed = convert(nullptr, 0); !flushed) return flushed;
        // The file ended: sooner than its headers said, it was cut short.
        song_.truncated = declared_ > 0 && song_.frames + kSampleRate < declared_;
        return done();
    }

    Status readAll() {
        ffmpeg::Packet packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet || !frame_) return fail(u8"内存不足，无法解码歌曲");
        for (;;) {
            if (stopped()) return cancelled();
            if (soundFailed_.load(std::memory_order_relaxed)) return done();
            const int read = av_read_frame(format_.get(), packet.get());
            if (read < 0) break;  // the end, or as far as a damaged file can be read
            if (packet->stream_index == stream_) {
                // A damaged packet is skipped, as a player would.
                if (avcodec_send_packet(codec_.get(), packet.get()) >= 0)
                    if (Status taken = receive(); !taken) return taken;
            }
            av_packet_unref(packet.get());
            report();
            if (pastKept()) return done();
        }
        if (stopped()) return cancelled();
        readToEnd_ = true;
        if (avcodec_send_packet(codec_.get(), nullptr) >= 0)
            if (Status taken = receive(); !taken) return taken;
        return done();
    }

    Status receive() {
        for (;;) {
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return done();
            if (got < 0) return done();  // a frame that did not decode
            if (sound_.started()) {
                if (Status handed = handOn(); !handed) return handed;
                continue;
            }
            Status added = take(*frame_);
            av_frame_unref(frame_.get());
            if (!added) return added;
        }
    }

    // The decoded frame to the sound stage, a batch at a time.
    Status handOn() {
        ffmpeg::Frame own(av_frame_alloc());
        if (!own) return fail(u8"内存不足，无法解码歌曲");
        av_frame_move_ref(own.get(), frame_.get());
        batch_.push_back(std::move(own));
        if (batch_.size() >= kFramesABatch) {
            sound_.add(std::move(batch_));
            batch_.clear();
        }
        return done();
    }

    // On the sound stage: the frames resampled and kept, until one fails.
    void takeAll(Frames& frames) {
        for (ffmpeg::Frame& frame : frames) {
            if (soundFailure_) return;
            if (Status taken = take(*frame); !taken) {
                soundFailure_ = taken.error();
                soundFailed_.store(true, std::memory_order_relaxed);
            }
        }
    }

    Status take(const AVFrame& frame) {
        if (frame.nb_samples <= 0 || frame.sample_rate <= 0) return done();
        // A stream may change its format on the way; a frame no song has ends it.
        if (Status sane = checkFrameFormat(frame.sample_rate, frame.ch_layout.nb_channels); !sane)
            return sane;
        if (placing_ && !place(frame)) return done();
        if (!resampler_ || frame.format != inFormat_ || frame.sample_rate != inRate_ ||
            av_channel_layout_compare(&frame.ch_layout, &inLayout_) != 0) {
            if (resampler_)
                if (Status flushed = convert(nullptr, 0); !flushed) return flushed;
            if (Status made = makeResampler(frame); !made) return made;
        }
        return convert(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    }

    Status makeResampler(const AVFrame& frame) {
        av_channel_layout_uninit(&inLayout_);
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout_, std::max(frame.ch_layout.nb_channels, 1));
        else if (av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0)
            return fail(u8"内存不足，无法解码歌曲");
        inFormat_ = frame.format;
        inRate_ = frame.sample_rate;
        AVChannelLayout out{};
        av_channel_layout_default(&out, song_.channels);
        SwrContext* raw = nullptr;
        const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, kSampleRate, &inLayout_,
                                             AVSampleFormat(inFormat_), inRate_, 0, nullptr);
        resampler_.reset(raw);
        if (made < 0 || swr_init(raw) < 0) return fail(u8"无法转换这个文件的声音格式");
        return done();
    }

    Status convert(const uint8_t** input, int frames) {
        const int room = swr_get_out_samples(resampler_.get(), frames);
        if (room < 0) return fail(u8"无法转换这个文件的声音格式");
        buffer_.resize(size_t(room + 16) * size_t(song_.channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(buffer_.data());
        const int made = swr_convert(resampler_.get(), &out, room + 16, input, frames);
        if (made < 0) return fail(u8"无法转换这个文件的声音格式");
        if (song_.frames + made > options_.maxFrames) return tooLong();
        sink_.add(buffer_.data(), made);
        return done();
    }

    void report() {
        if (!progress_ || fileSize_ <= 0) return;
        const double part =
            std::clamp(double(avio_tell(format_->pb)) / double(fileSize_), 0.0, 1.0);
        if (part - reported_ >= 0.01) {
            reported_ = part;
            progress_(part);
        }
    }

    // When only a part far into the song is wanted (the command given its
    // selection), decoding starts a little before it, where the demuxer's
    // seek lands, instead of at the song's start: for the formats whose
    // timestamps after a seek are exact, so that the part is the same
    // samples as a whole decode gives. The pre-roll lets the decoder and the
    // resampler settle before the part begins.
    static constexpr int64_t kPreRollFrames = kSampleRate;
    void seekNearKept() {
        if (!pastKeptWanted() || options_.keep->start < 3 * kPreRollFrames) return;
        // Resampled, a part would lie on another grid of the input than in
        // a whole decode: only songs at the maker's own rate are sought into.
        if (codec_->sample_rate != kSampleRate) return;
        const std::string name = format_->iformat ? format_->iformat->name : "";
        static constexpr const char* kExact[] = {"wav", "mp3", "flac", "ogg",
                                                 "mov,mp4,m4a,3gp,3g2,mj2"};
        if (std::find(std::begin(kExact), std::end(kExact), name) == std::end(kExact)) return;
        AVStream* stream = format_->streams[stream_];
        const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const int64_t at = origin + av_rescale_q(options_.keep->start - kPreRollFrames,
                                                 AVRational{1, kSampleRate}, stream->time_base);
        if (av_seek_frame(format_.get(), stream_, at, AVSEEK_FLAG_BACKWARD) < 0) return;
        avcodec_flush_buffers(codec_.get());
        origin_ = origin;
        placing_ = true;
    }

    // After a seek: the first frame's place in the song, from its timestamp.
    // A frame without one sends the decoding back to the song's start.
    bool place(const AVFrame& frame) {
        placing_ = false;
        const AVStream* stream = format_->streams[stream_];
        const int64_t stamp = frame.best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE || stamp < origin_) {
            if (av_seek_frame(format_.get(), stream_, origin_, AVSEEK_FLAG_BACKWARD) >= 0)
                avcodec_flush_buffers(codec_.get());
            return false;
        }
        song_.frames = av_rescale_q(stamp - origin_, stream->time_base, AVRational{1, kSampleRate});
        return true;
    }

    bool pastKeptWanted() const {
        return options_.keep && !options_.waveform && !options_.loudness;
    }

    // Nothing after the kept part is wanted when neither the waveform nor
    // the loudness needs the whole song: the song is then known to be at
    // least that long.
    bool pastKept() const {
        return options_.keep && !options_.waveform && !options_.loudness &&
               song_.frames >= options_.keep->end;
    }

    bool stopped() const { return stop_.stop_requested(); }
    // A failed opening: cancelled, given up on for its time, or `why`.
    Error openFailed(const char8_t* why) const {
        if (stopped()) return cancelled();
        if (interruption_.timedOut() || why == nullptr)
            return fail(u8"这个文件的文件头无法在限定时间内读完，文件已损坏或不是歌曲");
        return fail(why);
    }
    static Error cancelled() { return fail(Fault::cancelled, u8"已取消"); }
    Error tooLong() const {
        return fail(utf8(u8"歌曲太长（超过 ") +
                    std::to_string(options_.maxFrames / kSampleRate / 60) +
                    utf8(u8" 分钟），不能制作铃声"));
    }

    const DecodeOptions& options_;
    const Progress& progress_;
    std::stop_token stop_;
    Interruption interruption_{&stop_};
    Song song_;
    Sink sink_;
    ffmpeg::Input format_;
    ffmpeg::Codec codec_;
    ffmpeg::Frame frame_;
    ffmpeg::Resampler resampler_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    int stream_ = -1;
    int64_t fileSize_ = -1;
    int64_t declared_ = 0;    // the frames the headers state, or 0
    bool placing_ = false;    // a seek was made: the next frame says where it is
    bool readToEnd_ = false;  // the file was read to its end, not only to the part wanted
    int64_t origin_ = 0;      // the stream's first timestamp
    double reported_ = 0;
    std::vector<int16_t> buffer_;
    // The decoded frames on their way to the sound stage, and why it ended
    // early (its failure is read once the stage has finished).
    Frames batch_;
    std::optional<Error> soundFailure_;
    std::atomic<bool> soundFailed_{false};
    Stage<Frames> sound_;

public:
    ~Decoder() {
        sound_.finish();
        av_channel_layout_uninit(&inLayout_);
    }
};

}  // namespace

Result<Song> decodeSong(const std::filesystem::path& path, const DecodeOptions& options,
                        const Progress& progress, std::stop_token stop) {
    limitFfmpeg();
    Decoder decoder(options, progress, std::move(stop));
    return decoder.run(path);
}

}  // namespace maker
