// The bytes of a download as ranges: which are in the file, and how the rest
// is shared out among a task's connections.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

// The bytes start..end-1.
struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;
    [[nodiscard]] uint64_t size() const { return end > start ? end - start : 0; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Ranges merged as they are added: the bytes that are in the file.
class ByteRangeSet {
public:
    void add(ByteRange range);
    void clear() { ranges_.clear(); }
    [[nodiscard]] uint64_t size() const;
    [[nodiscard]] bool covers(ByteRange range) const;
    // What of 0..total-1 is not in the set, in order.
    [[nodiscard]] std::vector<ByteRange> missing(uint64_t total) const;
    [[nodiscard]] const std::vector<ByteRange>& ranges() const { return ranges_; }
    // The run of bytes that begins at `at`: whether they are in the set, and
    // where the run ends (the end of the range that holds them, or the start
    // of the next range; UINT64_MAX past the last).
    struct Run {
        bool inSet = false;
        uint64_t end = 0;
    };
    [[nodiscard]] Run runAt(uint64_t at) const;

private:
    std::vector<ByteRange> ranges_;  // sorted, apart from each other
};

// A connection's share: the bytes it has still to write.
struct Share {
    uint64_t position = 0;  // the next byte it writes
    uint64_t end = 0;       // one past its last byte
    [[nodiscard]] uint64_t remaining() const { return end > position ? end - position : 0; }
};

// The work that a connection with nothing to do takes from the others: the
// back half of the largest share still outstanding, so that no connection
// is left with far more to do than the rest. The share it is taken from ends
// where the taken half begins. None when every share is under two pieces of
// minPiece, which is then not worth splitting.
[[nodiscard]] std::optional<ByteRange> takeHalfOfLargest(const std::vector<Share*>& shares,
                                                         uint64_t minPiece);

}  // namespace engine
