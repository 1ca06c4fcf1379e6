// Whether an answer of a server tells the same story as the task it was
// asked for, and what the task learns from it: a pure function of what was
// asked and what came back, with no handle and no clock.
#pragma once

#include "engine/answer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// An end or a size that is not known yet.
inline constexpr uint64_t kUnknown = UINT64_MAX;

// What a connection asked for, and what its task knew when it asked.
struct Asked {
    enum class Form {
        whole,  // "bytes=start-": from start to the end of the file
        range,  // "bytes=start-end-1": exactly the share
        plain,  // no range: the file from its first byte
    };
    Form form = Form::whole;
    uint64_t start = 0;         // the first byte asked for
    uint64_t end = kUnknown;    // one past the share's last byte
    bool ifRange = false;       // a resumed start, which the file must not have changed since
    uint64_t total = kUnknown;  // the task's file size; unknown until an answer is taken
    std::string validator;      // the task's validator, as Answer::validator gives it
};

// An FTP server's answer at the file's first byte.
struct FtpReply {
    bool retrieving = false;            // the last command sent was a RETR
    std::optional<uint64_t> remaining;  // the bytes from the start on, by the server's SIZE
    std::optional<int64_t> fileTime;    // the file's time, by MDTM
};

enum class Ruling {
    accept,      // its bytes may be written
    retry,       // asked again after a wait
    giveBack,    // the share goes back to wait, and the task has one connection fewer
    lie,         // other bytes than asked for
    plainAgain,  // the file changed or its story did: fetched again whole, without ranges
    fail,        // the task fails
};

struct Verdict {
    Ruling ruling = Ruling::fail;
    // For accept: the file's size (kUnknown while not known), whether its
    // server serves ranges, whether the answer is the file from byte 0 in
    // place of a resumed share, and the validator the task takes from now on.
    uint64_t total = kUnknown;
    bool ranges = false;
    bool restart = false;
    std::optional<std::string> validator;
    // For retry: the server's Retry-After.
    std::chrono::seconds retryAfter{0};
    // Why, in a few words, for the log.
    std::string why;
};

[[nodiscard]] Verdict judge(const Asked& asked, const Answer& answer);
[[nodiscard]] Verdict judge(const Asked& asked, const FtpReply& reply);

[[nodiscard]] const char* rulingName(Ruling ruling);

}  // namespace engine
