/*
 * Keeps the received spans merged as they arrive, so that a repeated range counts once and a fully
 * covered file is a single span, which is what whole() tests.
 */
#include "send/delivery.h"

#include <algorithm>

namespace sending {

void Coverage::add(uint64_t first, uint64_t end) {
    touched_ = true;
    end = std::min(end, size_);
    if (first >= end) return;
    auto at = spans_.upper_bound(first);
    if (at != spans_.begin()) {
        auto before = std::prev(at);
        // Touching spans join as well: [0, 100) then [100, 200) becomes [0, 200).
        if (before->second >= first) {
            first = before->first;
            end = std::max(end, before->second);
            at = spans_.erase(before);
        }
    }
    // The new span may bridge several later ones; each is absorbed and can push the end further.
    while (at != spans_.end() && at->first <= end) {
        end = std::max(end, at->second);
        at = spans_.erase(at);
    }
    spans_.emplace(first, end);
}

uint64_t Coverage::covered() const {
    uint64_t total = 0;
    for (const auto& [first, end] : spans_) total += end - first;
    return total;
}

uint64_t Coverage::coveredWith(uint64_t first, uint64_t end) const {
    Coverage with = *this;
    with.add(first, end);
    return with.covered();
}

bool Coverage::whole() const {
    if (size_ == 0) return touched_;
    return spans_.size() == 1 && spans_.begin()->first == 0 && spans_.begin()->second == size_;
}

}  // namespace sending
