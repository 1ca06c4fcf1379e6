#include "browser/ringtones/ringtone_rename.h"

#include "base/file_name.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>

namespace ringtones {

namespace fs = std::filesystem;
using namespace platform::literals;

Renamed renameRingtone(const fs::path& from, std::string_view utf8Name) {
    // The name ends at its first NUL, as every name handed to the system does.
    const std::string name = base::safeFileName(utf8Name);
    if (name.empty()) return {RenameOutcome::emptyName, {}};
    if (name[0] == '.') return {RenameOutcome::hiddenName, {}};
    const fs::path to = from.parent_path() / name;
    if (to == from) return {RenameOutcome::unchanged, from};
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return {RenameOutcome::gone, {}};
    if (platform::renameWithoutReplacing(from, to)) return {RenameOutcome::renamed, to};
    switch (errno) {
        case EEXIST:
        case ENOTEMPTY:
            return {RenameOutcome::taken, {}};
        case ENAMETOOLONG:
            return {RenameOutcome::tooLong, {}};
        case ENOENT:
            return {RenameOutcome::gone, {}};
        default:
            return {RenameOutcome::failed, {}};
    }
}

platform::Text renameMessage(RenameOutcome outcome) {
    switch (outcome) {
        case RenameOutcome::renamed:
        case RenameOutcome::unchanged:
            return {};
        case RenameOutcome::emptyName:
            return "名称不能为空。"_gbk;
        case RenameOutcome::hiddenName:
            return "名称不能以“.”开头。"_gbk;
        case RenameOutcome::taken:
            return "已有同名的文件，请换一个名称。"_gbk;
        case RenameOutcome::tooLong:
            return "名称太长，请换一个短一些的名称。"_gbk;
        case RenameOutcome::gone:
            return "此文件已不在文件夹中。"_gbk;
        case RenameOutcome::failed:
            break;
    }
    return "无法重命名：此文件夹不可写，或出现了错误。"_gbk;
}

}  // namespace ringtones
