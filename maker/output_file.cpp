/*
 * Gives a ringtone its name only once it is completely written. HiddenFile::create opens a work
 * file in the target's own folder, the caller writes through its descriptor, and publish flushes
 * it and renames it without replacing anything. Until publish succeeds, path_ names a file that
 * the destructor deletes.
 */
#include "maker/output_file.h"

#include "storing/no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace maker {

namespace {

Error writeFailure(int error) {
    if (error == ENOSPC || error == EDQUOT) return fail(u8"磁盘已满，铃声没有保存");
    if (error == EACCES || error == EPERM || error == EROFS)
        return fail(u8"没有权限在这个文件夹里保存铃声");
    return fail(u8"无法保存铃声文件");
}

// The hidden name for a target's name: "." + name + ".xxxxxxxx", the name
// shortened (at a character's start) so that the whole fits the folder's
// name limit: any name that can be saved has a work file that can be made.
std::string hiddenName(const std::filesystem::path& folder, const std::string& name,
                       const char* suffix) {
    // pathconf gives -1 both on failure and when there is no limit.
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    const size_t room = size_t(limit) - 1 - std::strlen(suffix);
    size_t keep = std::min(name.size(), room);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. With room for 245 bytes and a
    // three-byte character starting at byte 244, the cut moves back from 245 to 244 and drops that
    // character whole.
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + suffix;
}

}  // namespace

std::filesystem::path numberedName(const std::filesystem::path& target, int n) {
    return target.parent_path() / storing::numberedName(target.filename().string(), n);
}

Result<HiddenFile> HiddenFile::create(const std::filesystem::path& target) {
    if (target.filename().empty()) return fail(u8"铃声的文件名是空的");
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // O_EXCL under a random name, with the mode the umask leaves (mkstemp's
    // would be 0600, and the ringtone would keep it).
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
        std::filesystem::path path =
            folder / hiddenName(folder, target.filename().string(), suffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return HiddenFile(target, std::move(path), fd);
        // Only a name already in use is worth another random suffix; other errors would come
        // again.
        if (errno == EEXIST) continue;
        if (errno == ENOENT || errno == ENOTDIR) return fail(u8"保存铃声的文件夹不存在");
        return writeFailure(errno);
    }
    return fail(u8"无法保存铃声文件");
}

HiddenFile::HiddenFile(HiddenFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(other.fd_) {
    // The moved-from object must own nothing, or its destructor would close the descriptor and
    // delete the file under the new owner.
    other.fd_ = -1;
    other.path_.clear();
}

HiddenFile::~HiddenFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

Status HiddenFile::rewind() {
    // Truncating doesn't move the write position, so without the seek the next bytes would land
    // after a gap of zeros.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return writeFailure(errno);
    return done();
}

Result<std::filesystem::path> HiddenFile::publish(TakenName taken) {
    // The data reaches the disk before the name appears, so a crash can't leave the final name on
    // a half-written file.
    if (::fsync(fd_) != 0) return writeFailure(errno);
    const int fd = fd_;
    // Given up before close is checked, so that the destructor doesn't close it again if close
    // fails.
    fd_ = -1;
    if (::close(fd) != 0) return writeFailure(errno);
    std::filesystem::path name = target_;
    // The plain target is tried first, then numbers 2 to 9999. Trying the rename itself, not
    // looking first, leaves no moment for another program to take the name.
    for (int n = 2;; ++n) {
        const int error =
            storing::renameWithoutReplacing(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str());
        if (error == 0) break;
        if (error != EEXIST) return writeFailure(error);
        if (taken == TakenName::refuse)
            return fail(u8"同名的文件已经存在，铃声没有保存（不会替换已有的文件）");
        if (n > 9999) return fail(u8"同名的文件太多，铃声没有保存");
        name = numberedName(target_, n);
    }
    // The work file now bears its final name, so the destructor has nothing left to delete.
    path_.clear();
    return name;
}

}  // namespace maker
