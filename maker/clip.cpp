/*
 * Cuts a stretch out of a decoded song as a ringtone clip, with fades at both ends and one gain
 * over the whole. A clip keeps no samples of its own: each render reads the song's 16-bit samples
 * again, so the song has to outlive the clip and stay unchanged. makeClip checks the selection and
 * settings, builds the clip at its original level, has measureLevel render it through the loudness
 * and peak meters, and sets the gain from the result. Without a loudness target nothing is
 * measured.
 */
#include "maker/clip.h"

#include "base/worker.h"
#include "maker/ffmpeg_handles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace maker {

namespace {

// A raised-cosine step, 0 at 0 and 1 at `length`.
float rise(int64_t at, int64_t length) {
    // A quarter turn of sine, squared: halfway, at 50 of 100, sin(45°)² gives 0.5. `length` must
    // be above 0, which fadeAt ensures by calling only when `at` is below it.
    const double s = std::sin(std::numbers::pi / 2 * double(at) / double(length));
    return float(s * s);
}

// Frames rendered at a time by the meters.
constexpr int64_t kChunkFrames = 1 << 15;

}  // namespace

Status checkSelection(const Song& song, Selection selection) {
    if (selection.start >= song.frames || selection.end > song.frames)
        return fail(u8"选区超出了歌曲：歌曲没有这么长");
    if (selection.frames() <= 0) return fail(u8"选区是空的：结尾必须在开头之后");
    if (selection.start < 0) return fail(u8"选区的开头不能在歌曲开始之前");
    // render turns the selection into an offset from keptStart without checking it, so a selection
    // outside the kept samples would read beyond the buffer.
    if (selection.start < song.keptStart || selection.end > song.keptStart + song.keptFrames())
        return fail(u8"选区不在已解码的部分里");
    return done();
}

Status checkShortest(int64_t frames) {
    if (frames >= kShortestClipFrames) return done();
    char seconds[32];
    // A reversed selection has a negative length, which is shown as 0.000.
    std::snprintf(seconds, sizeof seconds, "%.3f", secondsAt(std::max<int64_t>(frames, 0)));
    return fail(utf8(u8"铃声至少要 1 秒：选区只有 ") + seconds + utf8(u8" 秒"));
}

Clip::Clip(const Song& song, Selection selection, int64_t fadeInFrames, int64_t fadeOutFrames)
    : song_(&song), selection_(selection) {
    const int64_t frames = std::max<int64_t>(selection.frames(), 0);
    // Each fade is at most the clip, so that the sums below stay small.
    fadeIn_ = std::clamp<int64_t>(fadeInFrames, 0, frames);
    fadeOut_ = std::clamp<int64_t>(fadeOutFrames, 0, frames);
    // With 100 frames and fades of 60 and 90, the fade-in becomes 60 * 100 / 150 = 40 and the
    // fade-out takes the other 60. Taking the remainder, not a second rounded product, makes the
    // two add up to exactly `frames`.
    if (fadeIn_ + fadeOut_ > frames) {  // both shrink alike to fit
        const int64_t total = fadeIn_ + fadeOut_;
        fadeIn_ = int64_t(double(fadeIn_) * double(frames) / double(total));
        fadeOut_ = frames - fadeIn_;
    }
}

void Clip::setGain(double decibels) {
    gain_ = decibels;
    factor_ = float(std::pow(10.0, decibels / 20));
}

// The fades never overlap, so at most one applies to a frame. With a fade at each end, the first
// and last frames are both fully silent.
float Clip::fadeAt(int64_t frame) const {
    if (frame < fadeIn_) return rise(frame, fadeIn_);
    const int64_t beforeLast = frames() - 1 - frame;  // 0 at the last frame
    if (beforeLast < fadeOut_) return rise(beforeLast, fadeOut_);
    return 1.0f;
}

// `from` counts from the clip's start, and the caller keeps from + count within the clip; `out`
// needs count * channels floats. For a selection at 1000, samples kept from 900 and `from` 10,
// stereo reading begins at sample (1000 - 900 + 10) * 2 = 220. Nothing is clipped here: a gain can
// take values beyond ±1.
void Clip::render(int64_t from, int64_t count, float* out) const {
    const int n = song_->channels;
    const int16_t* in = song_->samples.data() + (selection_.start - song_->keptStart + from) * n;
    for (int64_t f = 0; f < count; ++f) {
        const int64_t at = from + f;
        const bool faded = at < fadeIn_ || frames() - 1 - at < fadeOut_;
        const float scale = (faded ? fadeAt(at) : 1.0f) * factor_ / 32768.0f;
        for (int c = 0; c < n; ++c) out[f * n + c] = float(in[f * n + c]) * scale;
    }
}

std::vector<float> Clip::samples() const {
    std::vector<float> out(size_t(frames() * channels()));
    render(0, frames(), out.data());
    return out;
}

Result<Level> measureLevel(const Clip& clip, std::stop_token stop) {
    const int channels = clip.channels();
    const int64_t frames = clip.frames();
    // The true peak (four times oversampled) is most of the work: each
    // channel's is found on a thread of its own while this one measures
    // the loudness.
    std::vector<double> peaks(size_t(channels), -1.0);
    // An early return leaves the channel's peak at -1, which marks it as unmeasured. Each call
    // writes only its own element of `peaks`, so the threads need no lock.
    const auto peakOf = [&](int channel) {
        ffmpeg::Meter meter(ebur128_init(1, kSampleRate, EBUR128_MODE_TRUE_PEAK));
        if (!meter) return;
        std::vector<float> all(size_t(kChunkFrames * channels));
        std::vector<float> own(static_cast<size_t>(kChunkFrames));
        for (int64_t at = 0; at < frames; at += kChunkFrames) {
            if (stop.stop_requested()) return;
            const int64_t count = std::min(kChunkFrames, frames - at);
            clip.render(at, count, all.data());
            for (int64_t i = 0; i < count; ++i)
                own[size_t(i)] = all[size_t(i * channels + channel)];
            if (ebur128_add_frames_float(meter.get(), own.data(), size_t(count)) != EBUR128_SUCCESS)
                return;
        }
        double peak = 0;
        if (ebur128_true_peak(meter.get(), 0, &peak) == EBUR128_SUCCESS)
            peaks[size_t(channel)] = peak;
    };
    std::vector<base::Worker> workers(static_cast<size_t>(channels));
    // A thread that cannot be started costs only time: its channel is measured here instead.
    for (int c = 0; c < channels; ++c)
        if (!workers[size_t(c)].start("quorvel-peak", [&peakOf, c](std::stop_token) { peakOf(c); }))
            peakOf(c);
    ffmpeg::Meter meter(ebur128_init(unsigned(channels), kSampleRate, EBUR128_MODE_I));
    Level level;
    bool measured = meter != nullptr;
    std::vector<float> chunk(size_t(kChunkFrames * channels));
    for (int64_t at = 0; measured && at < frames; at += kChunkFrames) {
        if (stop.stop_requested()) measured = false;
        if (!measured) break;
        const int64_t count = std::min(kChunkFrames, frames - at);
        clip.render(at, count, chunk.data());
        measured =
            ebur128_add_frames_float(meter.get(), chunk.data(), size_t(count)) == EBUR128_SUCCESS;
    }
    measured = measured && ebur128_loudness_global(meter.get(), &level.loudness) == EBUR128_SUCCESS;
    // The workers use this function's locals by reference, so they are joined before any return,
    // even after a failure.
    for (base::Worker& worker : workers) worker.join();
    // Asked before the results are judged, since a stop also leaves them incomplete and would
    // otherwise be reported as a failed measurement.
    if (stop.stop_requested()) return fail(Fault::cancelled, u8"已取消");
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    if (!measured || *std::min_element(peaks.begin(), peaks.end()) < 0)
        return fail(u8"无法测量响度");
    level.truePeak = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
    return level;
}

Result<Clip> makeClip(const Song& song, Selection selection, const ClipSettings& settings,
                      std::stop_token stop) {
    if (Status fits = checkSelection(song, selection); !fits) return fits.error();
    // Every number is checked before it becomes frames.
    const auto fadeFits = [](double seconds) {
        return std::isfinite(seconds) && seconds >= 0 && seconds <= kLongestFadeSeconds;
    };
    if (!fadeFits(settings.fadeIn) || !fadeFits(settings.fadeOut))
        return fail(u8"淡入淡出的时长要在 0 到 10 秒之间");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (settings.loudness && !(*settings.loudness >= -70 && *settings.loudness <= -5))
        return fail(u8"响度目标要在 -70 到 -5 LUFS 之间");
    if (!(settings.truePeakLimit >= -20 && settings.truePeakLimit <= 0))
        return fail(u8"真峰值上限要在 -20 到 0 dBTP 之间");
    if (!(settings.truePeakHeadroom >= 0 && settings.truePeakHeadroom <= 6))
        return fail(u8"真峰值的余量要在 0 到 6 dB 之间");
    Clip clip(song, selection, frameAt(settings.fadeIn), frameAt(settings.fadeOut));
    clip.target = settings.loudness;
    clip.truePeakLimit = settings.truePeakLimit;
    if (!settings.loudness) return clip;
    Result<Level> before = measureLevel(clip, std::move(stop));
    if (!before) return before.error();
    clip.before = clip.after = before.value();
    // Silence measures as minus infinity, which would ask for an infinite gain; such a clip is
    // returned with its gain untouched.
    if (!std::isfinite(clip.before.loudness)) return clip;
    const double toLoudness = *settings.loudness - clip.before.loudness;
    const double toPeak = settings.truePeakLimit - settings.truePeakHeadroom - clip.before.truePeak;
    // The smaller gain wins, so the peak limit comes before the loudness target. At -20 LUFS with
    // a -3 dB peak, a -14 target asks for +6; a -1 limit with 0.5 headroom allows +1.5, and the
    // clip ends at -18.5 LUFS.
    clip.setGain(std::min(toLoudness, toPeak));
    // One gain over the whole clip shifts both levels by the same decibels, so they are computed
    // without measuring again.
    clip.after = {clip.before.loudness + clip.gain(), clip.before.truePeak + clip.gain()};
    return clip;
}

}  // namespace maker
