/*
 * Keeps the written bytes as sorted half-open ranges with a gap between neighbours, and splits
 * outstanding work between connections. add restores that form on each call and the lookups rely
 * on it: covers can ask for a single range that holds the whole request, missing finds the gaps in
 * one pass, and runAt can use a binary search.
 */
#include "engine/byte_ranges.h"

#include <algorithm>

namespace engine {

void ByteRangeSet::add(ByteRange range) {
    if (range.size() == 0) return;
    // The first range that ends at or after the new one starts.
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), range.start,
                                  [](const ByteRange& r, uint64_t start) { return r.end < start; });
    auto last = first;
    // Ranges that merely touch are merged too: with 0..10 and 20..30 held, adding 10..20 absorbs
    // both and leaves 0..30.
    while (last != ranges_.end() && last->start <= range.end) {
        range.start = std::min(range.start, last->start);
        range.end = std::max(range.end, last->end);
        ++last;
    }
    // When nothing was absorbed this erases nothing and still gives the place that keeps the
    // order.
    first = ranges_.erase(first, last);
    ranges_.insert(first, range);
}

uint64_t ByteRangeSet::size() const {
    uint64_t total = 0;
    for (const ByteRange& r : ranges_) total += r.size();
    return total;
}

bool ByteRangeSet::covers(ByteRange range) const {
    if (range.size() == 0) return true;
    for (const ByteRange& r : ranges_)
        if (r.start <= range.start && r.end >= range.end) return true;
    return false;
}

std::vector<ByteRange> ByteRangeSet::missing(uint64_t total) const {
    std::vector<ByteRange> gaps;
    uint64_t at = 0;
    for (const ByteRange& r : ranges_) {
        if (r.start >= total) break;
        if (r.start > at) gaps.push_back({at, r.start});
        at = std::max(at, r.end);
    }
    if (at < total) gaps.push_back({at, total});
    return gaps;
}

ByteRangeSet::Run ByteRangeSet::runAt(uint64_t at) const {
    // The first range that ends after at.
    const auto it =
        std::upper_bound(ranges_.begin(), ranges_.end(), at,
                         [](uint64_t value, const ByteRange& r) { return value < r.end; });
    if (it == ranges_.end()) return {false, UINT64_MAX};
    if (it->start <= at) return {true, it->end};
    return {false, it->start};
}

std::optional<ByteRange> takeHalfOfLargest(const std::vector<Share*>& shares, uint64_t minPiece) {
    Share* largest = nullptr;
    for (Share* share : shares)
        if (largest == nullptr || share->remaining() > largest->remaining()) largest = share;
    if (largest == nullptr || largest->remaining() < 2 * minPiece) return std::nullopt;
    // A share at 100 ending at 201 has 101 bytes left: it keeps 100..150 and gives away 150..201.
    // The check above leaves each half at least minPiece long.
    const uint64_t middle = largest->position + largest->remaining() / 2;
    const ByteRange taken{middle, largest->end};
    largest->end = middle;
    return taken;
}

}  // namespace engine
