// A row's files to the trash: the steps taken, in their order, and what is
// said of each outcome of each file.
#include "browser/ringtones/ringtone_trash.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using ringtones::Row;
using ringtones::RowKind;

// What the fake trash answers for a file.
enum class Answer { trashed, gone, noTrash, failed };

platform::Trashed answered(Answer answer, const fs::path& path) {
    switch (answer) {
        case Answer::trashed:
            return path;
        case Answer::gone:
            return platform::trashFailure(platform::TrashFault::gone);
        case Answer::noTrash:
            return platform::trashFailure(platform::TrashFault::noTrash);
        case Answer::failed:
            break;
    }
    return platform::trashFailure(platform::TrashFault::failed);
}

TEST(TrashRow, MovesTheWorkFileThenItsRecordAndSaysWhatBecameOfBoth) {
    testsupport::TemporaryFolder folder;
    const fs::path work = folder.path() / ".song.mp3.xltd";
    const fs::path record = folder.path() / ".song.mp3.xltd.rec";
    const fs::path ringtone = folder.path() / "song.mp3";
    const struct {
        RowKind kind;
        bool recordThere;
        Answer file, recordOutcome;   // what the trash answers for each
        std::vector<fs::path> moved;  // asked of the trash, in order
        bool rowGoes;
        const char* said;  // a part of the note; "" for none
    } cases[] = {
        {RowKind::ringtone, false, Answer::trashed, {}, {ringtone}, true, ""},
        {RowKind::ringtone, false, Answer::failed, {}, {ringtone}, false, "文件没有删除"},
        {RowKind::ringtone, false, Answer::gone, {}, {ringtone}, false, "已不在"},
        {RowKind::ringtone, false, Answer::noTrash, {}, {ringtone}, false, "没有可用的回收站"},
        {RowKind::unfinished, true, Answer::trashed, Answer::trashed, {work, record}, true, ""},
        // The work file went and its record stayed: never "not deleted".
        {RowKind::unfinished,
         true,
         Answer::trashed,
         Answer::failed,
         {work, record},
         true,
         "下载记录"},
        {RowKind::unfinished,
         true,
         Answer::trashed,
         Answer::noTrash,
         {work, record},
         true,
         "下载记录"},
        {RowKind::unfinished, true, Answer::trashed, Answer::gone, {work, record}, true, ""},
        // The work file stayed: its record is not touched.
        {RowKind::unfinished, true, Answer::failed, {}, {work}, false, "文件没有删除"},
        {RowKind::unfinished, false, Answer::trashed, {}, {work}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said + std::to_string(static_cast<int>(c.kind)) +
                     std::to_string(static_cast<int>(c.file)));
        fs::remove(record);
        if (c.recordThere) testsupport::writeBytes(record, "record");
        Row row;
        row.kind = c.kind;
        row.path = c.kind == RowKind::ringtone ? ringtone : work;
        std::vector<fs::path> moved;
        const ringtones::RowTrashed trashed = ringtones::trashRow(row, [&](const fs::path& path) {
            moved.push_back(path);
            return answered(path == record ? c.recordOutcome : c.file, path);
        });
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(ringtones::fileTrashed(trashed), c.rowGoes);
        const std::string said = trashed ? std::string() : trashed.message();
        if (std::string(c.said).empty()) {
            EXPECT_TRUE(said.empty());
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos);
        }
        if (c.rowGoes) {
            EXPECT_EQ(said.find("没有删除"), std::string::npos);
        }
    }
}

}  // namespace
