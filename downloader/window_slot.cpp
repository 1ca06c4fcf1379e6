/*
 * Claims a slot by taking a non-blocking exclusive lock on the first lock file that nobody else
 * has locked, and keeps its descriptor in a move-only object. The open descriptor is the whole
 * claim: a move hands it on, and the destructor or a move assignment closes it, which frees the
 * slot.
 */
#include "downloader/window_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace downloader {

WindowSlot WindowSlot::take(const std::filesystem::path& folder) {
    if (!folder.empty()) {
        for (int number = 0; number < kSlots; ++number) {
            const std::filesystem::path file =
                folder / ("quorvel-download-window-" + std::to_string(number) + ".lock");
            // The files stay: removing a lock file while another process
            // opens it would let two processes hold the same slot.
            const int lock =
                ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
            if (lock == -1) break;
            // The lock belongs to this opening of the file, so a second take in the same process
            // is refused here too and tries the next number.
            if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return WindowSlot(number, lock);
            ::close(lock);
        }
    }
    // The -1 marks the number as not held; process id 4242 gives slot 2.
    return WindowSlot(static_cast<int>(::getpid() % kSlots), -1);
}

WindowSlot::WindowSlot(WindowSlot&& other) noexcept
    : number_(other.number_), lock_(std::exchange(other.lock_, -1)) {}

WindowSlot& WindowSlot::operator=(WindowSlot&& other) noexcept {
    if (this != &other) {
        if (lock_ != -1) ::close(lock_);
        number_ = other.number_;
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

WindowSlot::~WindowSlot() {
    if (lock_ != -1) ::close(lock_);
}

}  // namespace downloader
