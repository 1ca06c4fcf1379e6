// What one phone has of the file through the download address: the spans
// of it that reached the phone, however many answers brought them. A
// download manager that resumes asks for the rest as a range, so the file
// is delivered once the spans together cover it, not only after one whole
// answer.
#pragma once

#include <cstdint>
#include <map>

namespace sending {

class Coverage {
public:
    explicit Coverage(uint64_t size) : size_(size) {}

    // Bytes [first, end) of the file reached the phone.
    void add(uint64_t first, uint64_t end);
    // The bytes covered, counting each once.
    [[nodiscard]] uint64_t covered() const;
    // The bytes covered were [first, end) added too.
    [[nodiscard]] uint64_t coveredWith(uint64_t first, uint64_t end) const;
    // Every byte of the file is covered (an empty file once anything was added).
    [[nodiscard]] bool whole() const;
    void clear() { spans_.clear(), touched_ = false; }

private:
    uint64_t size_;
    bool touched_ = false;
    std::map<uint64_t, uint64_t> spans_;  // first -> end, apart and not touching
};

}  // namespace sending
