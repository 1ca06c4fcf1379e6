// The files of a task in its folder: the hidden work file beside the target
// and its record, which only the engine makes and never through a link, and
// the name the finished file is stored under. Every call works relative to
// the folder's descriptor.
#pragma once

#include "engine/resume_record.h"
#include "work_file/work_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The hidden names beside the target, as work_file/work_file.h defines them.
using work_file::HiddenNames;
using work_file::hiddenNamesFor;

enum class WorkFileResult {
    opened,
    busy,     // another task, here or in another process, holds it
    blocked,  // something the engine did not make is in the way: a link, a folder
    tooLong,  // the name does not fit the file system
    failed,
};

// Opens the work file named name, or makes it when there is none, and locks
// it for this task. Never follows a link; a file with other names (hard
// links) is not taken either.
[[nodiscard]] WorkFileResult openWorkFile(int folderFd, const std::string& name, int& fd);

// Makes a work file of its own, base and six random characters, for a task
// that cannot have the usual one; name receives the name.
[[nodiscard]] WorkFileResult makeFreshWorkFile(int folderFd, const std::string& base,
                                               std::string& name, int& fd);

// Removes what ended tasks for the same target left and nobody holds: a
// work file without a byte or a record, and any fresh work file (one never
// has a record, so it cannot be resumed).
void removeLeftoverWorkFiles(int folderFd, const HiddenNames& names);

// Stores the finished work file under the target's name, or, when that name
// holds other bytes, under the first of its numbered names that is free.
// A name is taken only while free and in one step (a rename that replaces
// nothing, or a link and an unlink), so that two tasks finishing together
// never take the same one. A name that holds exactly the work file's bytes
// already, as a regular file of one link, is taken as the file's own: the
// work file goes and no copy is made. Returns the name the file is stored under, or none when no
// name could be had within a bounded number of tries.
[[nodiscard]] std::optional<std::string> storeFinishedFile(int folderFd,
                                                           const std::string& workName, int workFd,
                                                           const std::string& targetName);

// A task's files: its folder, its locked work file and its record. Made
// on the task's creation, used by the engine's thread alone from then on.
class TaskFiles {
public:
    TaskFiles() = default;
    ~TaskFiles() { close(); }
    TaskFiles(const TaskFiles&) = delete;
    TaskFiles& operator=(const TaskFiles&) = delete;

    // Opens the folder and the work file for a target named name in it,
    // after removing what ended tasks left; an engine result code. When
    // another task holds the usual work file, this one takes a fresh one
    // and can keep no record.
    [[nodiscard]] int32_t open(const std::filesystem::path& folder, const std::string& name);

    // The record of an earlier task for the same address whose bytes the
    // work file still holds; none otherwise.
    [[nodiscard]] std::optional<ResumeRecord> resumeRecordFor(const std::string& address) const;

    // Whether the task may keep a record at all.
    [[nodiscard]] bool canRecord() const { return !recordName_.empty(); }
    // Whether a record of the file's bytes is on the disk, and of how many.
    [[nodiscard]] bool recorded() const { return recorded_; }
    [[nodiscard]] uint64_t recordedBytes() const { return recordedBytes_; }
    // Writes the record, the data it tells of on the disk first.
    void record(const ResumeRecord& record);
    // Takes over a record read back at the start.
    void recordedAlready(uint64_t bytes);
    void removeRecord();

    // Writes all of the bytes at the offset: 0, or the error of a full or
    // failing disk (ENOSPC, EDQUOT, EIO, ...).
    [[nodiscard]] int write(const char* data, size_t size, uint64_t at);
    // The bytes the folder's file system has free for the user; none when
    // it cannot say.
    [[nodiscard]] std::optional<uint64_t> freeBytes() const;
    // Reads exactly size bytes at the offset.
    [[nodiscard]] bool read(char* data, size_t size, uint64_t at) const;
    // Empties the work file when it holds anything: truncating a file to
    // nothing makes some file systems write it out in full when it closes.
    void empty();

    // The whole file of total bytes is in the work file: it takes the
    // target's name, or a numbered one, and the record goes. The name it is
    // stored under, or none, and then the work file goes too.
    [[nodiscard]] std::optional<std::string> store(uint64_t total, const std::string& targetName);
    // The task ends unfinished: the work file and its record stay when keep
    // is true (a later task goes on from them), and go otherwise.
    void leave(bool keep);
    void close();

private:
    int folderFd_ = -1;
    int fd_ = -1;
    std::string workName_;
    std::string recordName_;  // empty when the task cannot be resumed (another holds the name)
    bool recorded_ = false;
    uint64_t recordedBytes_ = 0;
};

}  // namespace engine
