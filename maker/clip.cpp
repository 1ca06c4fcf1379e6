#include "maker/clip.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <system_error>
#include <thread>

namespace maker {

namespace {

struct MeterCloser {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

// A raised-cosine step, 0 at 0 and 1 at `length`.
float rise(int64_t at, int64_t length) {
    const double s = std::sin(std::numbers::pi / 2 * double(at) / double(length));
    return float(s * s);
}

void fade(Clip& clip, int64_t fadeIn, int64_t fadeOut) {
    const int64_t frames = clip.frames();
    if (fadeIn + fadeOut > frames) {  // both shrink alike to fit
        const int64_t total = fadeIn + fadeOut;
        fadeIn = fadeIn * frames / total;
        fadeOut = frames - fadeIn;
    }
    const int channels = clip.channels;
    for (int64_t f = 0; f < fadeIn; ++f)
        for (int c = 0; c < channels; ++c)
            clip.samples[size_t(f * channels + c)] *= rise(f, fadeIn);
    for (int64_t k = 0; k < fadeOut; ++k) {  // k frames before the last
        const int64_t f = frames - 1 - k;
        for (int c = 0; c < channels; ++c)
            clip.samples[size_t(f * channels + c)] *= rise(k, fadeOut);
    }
}

}  // namespace

Status checkSelection(const Song& song, Selection selection) {
    if (selection.frames() <= 0) return fail(u8"选区是空的：结尾必须在开头之后");
    if (selection.start < 0 || selection.end > song.frames)
        return fail(u8"选区超出了歌曲：歌曲没有这么长");
    if (selection.start < song.keptStart || selection.end > song.keptStart + song.keptFrames())
        return fail(u8"选区不在已解码的部分里");
    return done();
}

Result<Level> measureLevel(const std::vector<float>& samples, int channels) {
    const size_t frames = samples.size() / size_t(channels);
    // The true peak (four times oversampled) is most of the work: each
    // channel's is found on a thread of its own while this one measures
    // the loudness.
    std::vector<double> peaks(size_t(channels), -1.0);
    const auto peakOf = [&](int channel) {
        std::unique_ptr<ebur128_state, MeterCloser> meter(
            ebur128_init(1, kSampleRate, EBUR128_MODE_TRUE_PEAK));
        if (!meter) return;
        std::vector<float> own(std::min<size_t>(frames, 1 << 16));
        for (size_t at = 0; at < frames; at += own.size()) {
            const size_t count = std::min(own.size(), frames - at);
            for (size_t i = 0; i < count; ++i)
                own[i] = samples[(at + i) * size_t(channels) + size_t(channel)];
            if (ebur128_add_frames_float(meter.get(), own.data(), count) != EBUR128_SUCCESS) return;
        }
        double peak = 0;
        if (ebur128_true_peak(meter.get(), 0, &peak) == EBUR128_SUCCESS)
            peaks[size_t(channel)] = peak;
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < channels; ++c) {
        try {
            threads.emplace_back(peakOf, c);
        } catch (const std::system_error&) {
            peakOf(c);
        }
    }
    std::unique_ptr<ebur128_state, MeterCloser> meter(
        ebur128_init(unsigned(channels), kSampleRate, EBUR128_MODE_I));
    Level level;
    const bool measured =
        meter && ebur128_add_frames_float(meter.get(), samples.data(), frames) == EBUR128_SUCCESS &&
        ebur128_loudness_global(meter.get(), &level.loudness) == EBUR128_SUCCESS;
    for (auto& t : threads) t.join();
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    if (!measured || *std::min_element(peaks.begin(), peaks.end()) < 0)
        return fail(u8"无法测量响度");
    level.truePeak = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
    return level;
}

Result<Clip> makeClip(const Song& song, Selection selection, const ClipSettings& settings) {
    if (Status fits = checkSelection(song, selection); !fits) return fits.failure();
    if (settings.fadeIn < 0 || settings.fadeOut < 0 || !std::isfinite(settings.fadeIn) ||
        !std::isfinite(settings.fadeOut))
        return fail(u8"淡入淡出的时长不能是负数");
    Clip clip;
    clip.channels = song.channels;
    const int64_t first = (selection.start - song.keptStart) * song.channels;
    const int64_t count = selection.frames() * song.channels;
    clip.samples.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        clip.samples[size_t(i)] = float(song.samples[size_t(first + i)]) / 32768.0f;
    fade(clip, frameAt(settings.fadeIn), frameAt(settings.fadeOut));

    if (!settings.loudness) return clip;
    Result<Level> before = measureLevel(clip.samples, clip.channels);
    if (!before) return before.failure();
    clip.before = clip.after = before.value();
    if (!std::isfinite(clip.before.loudness)) return clip;
    const double toLoudness = *settings.loudness - clip.before.loudness;
    const double toPeak = settings.truePeakLimit - kTruePeakHeadroom - clip.before.truePeak;
    clip.gain = std::min(toLoudness, toPeak);
    const float factor = float(std::pow(10.0, clip.gain / 20));
    for (float& s : clip.samples) s *= factor;
    clip.after = {clip.before.loudness + clip.gain, clip.before.truePeak + clip.gain};
    return clip;
}

}  // namespace maker
