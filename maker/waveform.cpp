/*
 * Folds samples into low/high buckets as they arrive, halves these into coarser levels, and reads
 * columns from them. add() takes pieces of any length, as the open bucket is carried over in
 * pending_ between calls. finish() comes after the last add(): it stores that bucket and builds
 * the upper levels that columns() chooses from.
 */
#include "maker/waveform.h"

#include <algorithm>
#include <limits>

namespace maker {

namespace {

Waveform::Span merge(Waveform::Span a, Waveform::Span b) {
    return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

// Low above high: merging it with any span gives that span, and a span left so has met no sample.
constexpr Waveform::Span kEmpty{std::numeric_limits<int16_t>::max(),
                                std::numeric_limits<int16_t>::min()};

}  // namespace

void Waveform::add(const int16_t* samples, int64_t frames, int channels) {
    auto& base = levels_[0];
    frames_ += frames;
    // The extremes of n interleaved samples, in a loop the compiler vectorises.
    const auto take = [this](const int16_t* from, int64_t n) {
        int16_t low = pending_.low, high = pending_.high;
        for (int64_t i = 0; i < n; ++i) {
            low = std::min(low, from[i]);
            high = std::max(high, from[i]);
        }
        pending_ = {low, high};
    };
    while (frames > 0) {
        if (pendingFrames_ == 0) pending_ = kEmpty;
        const int64_t part = std::min<int64_t>(frames, kBucketFrames - pendingFrames_);
        take(samples, part * channels);
        samples += part * channels;
        frames -= part;
        pendingFrames_ += int(part);
        if (pendingFrames_ == kBucketFrames) {
            base.push_back(pending_);
            pendingFrames_ = 0;
        }
    }
}

void Waveform::finish() {
    // The last bucket may be short: 100 frames give one of 64 and one of 36. Frames added later
    // would no longer lie in bucket frame / 64.
    if (pendingFrames_ > 0) levels_[0].push_back(pending_);
    pendingFrames_ = 0;
    levels_.resize(1);
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<Span> above((below.size() + 1) / 2);
        for (size_t i = 0; i < above.size(); ++i)
            above[i] =
                2 * i + 1 < below.size() ? merge(below[2 * i], below[2 * i + 1]) : below[2 * i];
        levels_.push_back(std::move(above));
    }
}

std::vector<Waveform::Span> Waveform::columns(int64_t first, int64_t last, int count) const {
    std::vector<Span> out(size_t(std::max(count, 0)));
    if (count <= 0 || last <= first) return out;
    const double perColumn = double(last - first) / count;
    int level = 0;
    // With 300 frames a column, buckets of 128 and 256 fit and 512 do not, so level 2 is read.
    while (level + 1 < levels() && double(int64_t(kBucketFrames) << (level + 1)) <= perColumn)
        ++level;
    const auto& spans = levels_[size_t(level)];
    const int64_t bucket = int64_t(kBucketFrames) << level;
    for (int c = 0; c < count; ++c) {
        const int64_t from = first + int64_t(c * perColumn);
        // A column narrower than a frame still covers one.
        const int64_t to = std::max(from + 1, first + int64_t((c + 1) * perColumn));
        if (from < 0 || from >= frames_) continue;
        const int64_t a = from / bucket;
        // Buckets are taken whole, so a column may show extremes from just outside its edges.
        const int64_t b =
            std::min<int64_t>((std::min(to, frames_) - 1) / bucket, int64_t(spans.size()) - 1);
        Span span = kEmpty;
        for (int64_t i = a; i <= b; ++i) span = merge(span, spans[size_t(i)]);
        if (span.low <= span.high) out[size_t(c)] = span;
    }
    return out;
}

}  // namespace maker
