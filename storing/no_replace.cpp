/*
 * Moves a file to a name only while that name is free, and builds the numbered names to use when
 * it is taken.
 */
#include "storing/no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace storing {

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
    if (::unlinkat(fromFolder, from, 0) != 0) {
        // Saved first, because the unlink that takes the link back can overwrite errno.
        const int error = errno;
        (void)::unlinkat(toFolder, to, 0);
        errno = error;
        return error;
    }
    return 0;
}

std::string numberedName(const std::string& name, int number) {
    if (number <= 1) return name;
    const std::string suffix = " (" + std::to_string(number) + ")";
    const size_t dot = name.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && name.size() - dot + suffix.size() < kNameMax;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // Cannot wrap below zero: an extension counts only while it and the suffix together stay under
    // kNameMax. For "song.mp3" and 2 this is 255 - 4 - 4 = 247 bytes.
    const size_t room = kNameMax - suffix.size() - extension.size();
    if (stem.size() > room) {
        // stem[cut] is the first byte dropped; while it continues a character, the cut moves back
        // to that character's start.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

}  // namespace storing
