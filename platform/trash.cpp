#include "platform/trash.h"

#include "base/percent_encode.h"
#include "storing/no_replace.h"
#include "storing/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMostNames = 1000;

std::optional<struct stat> statOf(const fs::path& path, bool follow = true) {
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return info;
}

// The user's data folder, if an absolute one can be had, and the folder
// that must be there already for it to be made: XDG_DATA_HOME is made
// whole; the default, ~/.local/share, only in a home that is there.
struct DataHome {
    fs::path folder;
    fs::path anchor;
};
std::optional<DataHome> dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return DataHome{fs::path(data).lexically_normal(), "/"};
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        const fs::path folder = fs::path(home).lexically_normal();
        return DataHome{folder / ".local" / "share", folder};
    }
    return std::nullopt;
}

// The folder of the user's own, made (mode 0700) with each missing level
// below anchor when one is given; true when it is a folder (not a link to
// one) that the user owns.
bool ownFolder(const fs::path& path, const fs::path& anchor = {}) {
    const fs::path parent = path.parent_path();
    if (!anchor.empty() && path != anchor && parent != path && !statOf(parent))
        if (parent == anchor || !ownFolder(parent, anchor)) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const auto info = statOf(path, false);
    return info && S_ISDIR(info->st_mode) && info->st_uid == ::getuid();
}

// A trash: its folder, and where the paths in its records start from.
struct Trash {
    fs::path folder;
    fs::path top;  // empty: the records hold absolute paths
};

bool makeTrash(const Trash& trash, const fs::path& anchor = {}) {
    return ownFolder(trash.folder, anchor) && ownFolder(trash.folder / "files") &&
           ownFolder(trash.folder / "info");
}

// The top of the file system that holds the folder: the highest folder
// above it on the same device.
fs::path topOf(const fs::path& folder, dev_t device) {
    fs::path top = folder;
    while (top.has_relative_path()) {
        const fs::path parent = top.parent_path();
        const auto info = statOf(parent);
        if (!info || info->st_dev != device) break;
        top = parent;
    }
    return top;
}

std::optional<Trash> trashFor(const fs::path& folder, dev_t device) {
    if (const std::optional<DataHome> data = dataHome()) {
        // The device of the data folder, or of its nearest folder that is
        // there: the trash would be made on it.
        fs::path there = data->folder / "Trash";
        std::optional<struct stat> info;
        while (!(info = statOf(there)) && there.has_relative_path()) there = there.parent_path();
        if (info && info->st_dev == device) {
            const Trash home{data->folder / "Trash", {}};
            if (makeTrash(home, data->anchor)) {
                const auto made = statOf(home.folder);
                if (made && made->st_dev == device) return home;
            }
        }
    }
    const fs::path top = topOf(folder, device);
    const std::string uid = std::to_string(::getuid());
    // An administrator's shared trash: a sticky folder, not a link.
    if (const auto shared = statOf(top / ".Trash", false);
        shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        const Trash mine{top / ".Trash" / uid, top};
        if (makeTrash(mine)) return mine;
    }
    const Trash own{top / (".Trash-" + uid), top};
    if (makeTrash(own)) {
        const auto info = statOf(own.folder);
        if (info && info->st_dev == device) return own;
    }
    return std::nullopt;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char out[32] = "";
    if (::localtime_r(&now, &local) != nullptr)
        (void)std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &local);
    return out;
}

// Makes the record under a name nobody holds yet (the name is reserved by
// it); false when the name is taken or the record could not be written.
bool writeRecord(const fs::path& record, const std::string& text, bool& taken) {
    const int fd =
        ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) return false;
    const bool written = storing::writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) ::unlink(record.c_str());
    return written;
}

}  // namespace

base::Error<TrashFault> trashFailure(TrashFault fault) {
    switch (fault) {
        case TrashFault::gone:
            return base::fail(fault, u8"此文件已不在文件夹中。");
        case TrashFault::noTrash:
            return base::fail(fault, u8"无法移到回收站：此文件所在的磁盘上没有可用的回收站。");
        case TrashFault::failed:
            break;
    }
    return base::fail(TrashFault::failed, u8"无法移到回收站：此文件夹不可写，或桌面没有回收站。");
}

Trashed moveToTrash(const fs::path& given) {
    std::error_code error;
    const fs::path file = fs::absolute(given, error).lexically_normal();
    if (error || !file.has_filename()) return trashFailure(TrashFault::failed);
    const auto before = statOf(file, false);
    if (!before) return trashFailure(errno == ENOENT ? TrashFault::gone : TrashFault::failed);
    const std::optional<Trash> trash = trashFor(file.parent_path(), before->st_dev);
    if (!trash) return trashFailure(TrashFault::noTrash);

    const std::string original =
        trash->top.empty() ? file.native() : file.lexically_relative(trash->top).native();
    // The path as the records hold it: each byte outside the unreserved ones
    // and "/" as %XX.
    const std::string text = "[Trash Info]\nPath=" + base::percentEncoded(original, "/") +
                             "\nDeletionDate=" + deletionDate() + "\n";
    const std::string name = file.filename().native();
    for (int number = 1; number <= kMostNames; ++number) {
        const std::string inTrash = storing::numberedName(name, number);
        const fs::path record = trash->folder / "info" / (inTrash + ".trashinfo");
        bool taken = false;
        if (!writeRecord(record, text, taken)) {
            if (taken) continue;
            return trashFailure(TrashFault::failed);
        }
        const fs::path target = trash->folder / "files" / inTrash;
        if (storing::renameWithoutReplacing(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str()) !=
            0) {
            const int why = errno;
            ::unlink(record.c_str());
            if (why == EEXIST || why == ENOTEMPTY) continue;
            return trashFailure(why == ENOENT ? TrashFault::gone : TrashFault::failed);
        }
        // The file itself is in the trash now, not another one by its name.
        const auto after = statOf(target, false);
        if (!after || after->st_dev != before->st_dev || after->st_ino != before->st_ino)
            return trashFailure(TrashFault::failed);
        return target;
    }
    return trashFailure(TrashFault::failed);
}

}  // namespace platform
