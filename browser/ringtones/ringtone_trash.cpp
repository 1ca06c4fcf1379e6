#include "browser/ringtones/ringtone_trash.h"

#include <system_error>

namespace ringtones {

using namespace platform::literals;
using platform::TrashOutcome;

RowTrashed trashRow(const Row& row, const MoveToTrash& move) {
    RowTrashed trashed;
    trashed.file = move(row.path).outcome;
    // The record goes after its work file, never before: a record whose
    // work file stayed would leave a download that cannot go on.
    if (trashed.fileTrashed() && row.kind == RowKind::unfinished) {
        std::error_code error;
        if (std::filesystem::exists(row.recordPath(), error))
            trashed.record = move(row.recordPath()).outcome;
    }
    return trashed;
}

platform::Text trashMessage(const RowTrashed& trashed) {
    switch (trashed.file) {
        case TrashOutcome::trashed:
            break;
        case TrashOutcome::gone:
            return "此文件已不在文件夹中。"_gbk;
        case TrashOutcome::noTrash:
            return "无法移到回收站：此文件所在的磁盘上没有可用的回收站。文件没有删除。"_gbk;
        case TrashOutcome::failed:
            return "无法移到回收站：此文件夹不可写，或桌面没有回收站。文件没有删除。"_gbk;
    }
    if (trashed.record == TrashOutcome::noTrash || trashed.record == TrashOutcome::failed)
        return "下载的文件已移到回收站，但它的下载记录没能移到回收站，仍在文件夹中。"_gbk;
    return {};
}

}  // namespace ringtones
