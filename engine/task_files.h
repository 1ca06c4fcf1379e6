// The files of a task in its folder: the hidden work file beside the target
// and its record, which only the engine makes and never through a link, and
// the name the finished file is stored under. Every call works relative to
// the folder's descriptor.
#pragma once

#include <optional>
#include <string>

namespace engine {

// The hidden names beside the target: ".<name>.xltd" and its record
// ".<name>.xltd.rec", or, for a name too long to take the additions, names
// made from a hash of it, so that they fit whenever the target's name does
// (a fresh work file's six more characters and the record's ".new" too).
struct HiddenNames {
    std::string work;
    std::string record;
};
[[nodiscard]] HiddenNames hiddenNamesFor(const std::string& name);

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

// The name's numbered form for number 2 and on: "NAME (2).EXT", the number
// before the extension, or after the name when it has none (".hidden" has
// none). The name itself for number 1. A form too long for the file system
// has its stem cut, never inside a UTF-8 character.
[[nodiscard]] std::string numberedName(const std::string& name, int number);

// Stores the finished work file under the target's name, or, when that name
// holds other bytes, under the first of its numbered names that is free.
// A name is taken only while free and in one step (a rename that replaces
// nothing, or a link and an unlink), so that two tasks finishing together
// never take the same one. A name that holds exactly the work file's bytes
// already is taken as the file's own: the work file goes and no copy is
// made. Returns the name the file is stored under, or none when no name
// could be had within a bounded number of tries.
[[nodiscard]] std::optional<std::string> storeFinishedFile(int folderFd,
                                                           const std::string& workName, int workFd,
                                                           const std::string& targetName);

}  // namespace engine
