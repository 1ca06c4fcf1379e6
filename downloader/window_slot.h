// Where a Download window stands among the others that are open: the first of
// a few numbered slots that no other Download holds. A slot is held by a lock
// on a file of its own in the user's runtime folder for as long as the
// process lives; the system lets go of it also when the process dies, so a
// crashed Download never keeps its slot.
#pragma once

#include <filesystem>

namespace downloader {

class WindowSlot {
public:
    static constexpr int kSlots = 16;

    // The first free slot of the folder. When every slot is held, or the
    // folder cannot hold the lock files, a slot by the process id: two
    // windows then rarely share one, and nothing fails.
    [[nodiscard]] static WindowSlot take(const std::filesystem::path& folder);

    WindowSlot(WindowSlot&& other) noexcept;
    WindowSlot& operator=(WindowSlot&& other) noexcept;
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;
    ~WindowSlot();

    [[nodiscard]] int number() const { return number_; }
    // Whether the slot is held by a lock, rather than guessed.
    [[nodiscard]] bool held() const { return lock_ != -1; }

private:
    WindowSlot(int number, int lock) : number_(number), lock_(lock) {}
    int number_;
    int lock_;
};

}  // namespace downloader
