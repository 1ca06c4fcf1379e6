// Whether an answer of a server tells the same story as the task it was
// asked for, and what the task learns from it: a pure function of what was
// asked and what came back, with no handle and no clock.
#pragma once

#include "engine/answer.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// How an FTP transfer ended before the file's first byte: libcurl's result
// and the server's last reply (0 when it sent none).
struct FtpRefusal {
    CURLcode result = CURLE_OK;
    long reply = 0;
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
// A refusal fails the task at once when libcurl took it as the file's or
// its folder's and the server's reply is a permanent one that says the file
// is not there or not allowed; any other (a busy server, no data
// connection, a server that closes, a cut) is asked again.
[[nodiscard]] Verdict judge(const FtpRefusal& refusal);

// The code of an FTP reply from its lines as they come: that of the last
// line that ends a reply ("550 No such file"; the lines before the end of
// a reply of several read "550-"); none when no line ends one.
[[nodiscard]] std::optional<int> ftpReplyCode(std::string_view lines);

[[nodiscard]] const char* rulingName(Ruling ruling);

}  // namespace engine
