/*
 * Renames one file within its own folder and turns each way this can fail into a RenameFault with
 * its sentence. The new name is cleaned and checked before the disk is touched, and the system's
 * errno then picks the fault.
 */
#include "browser/ringtones/ringtone_rename.h"

#include "base/file_name.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>

namespace ringtones {

namespace fs = std::filesystem;

namespace {

base::Error<RenameFault> refused(RenameFault fault) {
    switch (fault) {
        case RenameFault::emptyName:
            return base::fail(fault, u8"名称不能为空。");
        case RenameFault::hiddenName:
            return base::fail(fault, u8"名称不能以“.”开头。");
        case RenameFault::taken:
            return base::fail(fault, u8"已有同名的文件，请换一个名称。");
        case RenameFault::tooLong:
            return base::fail(fault, u8"名称太长，请换一个短一些的名称。");
        case RenameFault::gone:
            return base::fail(fault, u8"此文件已不在文件夹中。");
        case RenameFault::failed:
            break;
    }
    return base::fail(RenameFault::failed, u8"无法重命名：此文件夹不可写，或出现了错误。");
}

}  // namespace

Renamed renameRingtone(const fs::path& from, std::string_view utf8Name) {
    // The name ends at its first NUL, as every name handed to the system does.
    const std::string name = base::safeFileName(utf8Name);
    if (name.empty()) return refused(RenameFault::emptyName);
    if (name[0] == '.') return refused(RenameFault::hiddenName);
    const fs::path to = from.parent_path() / name;
    // An unchanged name is a success, returned before lstat, so it succeeds even if the file has
    // since gone.
    if (to == from) return from;
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone can still be renamed.
    if (::lstat(from.c_str(), &info) != 0) return refused(RenameFault::gone);
    if (platform::renameWithoutReplacing(from, to)) return to;
    // errno is read straight after the failed call; another call in between could overwrite it.
    switch (errno) {
        case EEXIST:
        case ENOTEMPTY:
            return refused(RenameFault::taken);
        case ENAMETOOLONG:
            return refused(RenameFault::tooLong);
        case ENOENT:
            return refused(RenameFault::gone);
        default:
            return refused(RenameFault::failed);
    }
}

}  // namespace ringtones
