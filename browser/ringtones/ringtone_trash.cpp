#include "browser/ringtones/ringtone_trash.h"

#include <system_error>

namespace ringtones {

using platform::TrashFault;

RowTrashed trashRow(const Row& row, const MoveToTrash& move) {
    const platform::Trashed file = move(row.path);
    if (!file) {
        if (file.code() == TrashFault::gone)
            return base::fail(RowTrashFault::fileNotTrashed, file.message());
        return base::fail(RowTrashFault::fileNotTrashed,
                          file.message() + base::utf8(u8"文件没有删除。"));
    }
    // The record goes after its work file, never before: a record whose
    // work file stayed would leave a download that cannot go on.
    if (row.kind != RowKind::unfinished) return base::done();
    std::error_code error;
    if (!std::filesystem::exists(row.recordPath(), error)) return base::done();
    const platform::Trashed record = move(row.recordPath());
    if (record || record.code() == TrashFault::gone) return base::done();
    return base::fail(RowTrashFault::recordNotTrashed,
                      u8"下载的文件已移到回收站，但它的下载记录没能移到回收站，仍在文件夹中。");
}

bool fileTrashed(const RowTrashed& trashed) {
    return trashed.ok() || trashed.code() == RowTrashFault::recordNotTrashed;
}

}  // namespace ringtones
