// A connection of a task: its libcurl handle, the judging of its answer
// before a byte of it is kept, and the writing of its bytes, where bytes
// another connection wrote already are compared instead.
#include "engine/scheduler.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace engine {
namespace {

// Each connection's receive buffer. libcurl's largest (10 MiB) fills on a
// fast link and eight of them would hold 80 MiB; a quarter of a MiB keeps the
// same throughput on loopback.
constexpr long kReceiveBuffer = 256L * 1024;

// Why a task failed for room, in the log.
constexpr const char* kDiskFull = "the disk is full";

}  // namespace

std::string rangeText(ByteRange range) {
    return std::to_string(range.start) + "-" +
           (range.end == kUnknown ? std::string() : std::to_string(range.end - 1));
}

Connection& Scheduler::open(Task& task, ByteRange share, Asked::Form form, int attempt,
                            bool ifRange) {
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    c.task = &task;
    c.scheduler = this;
    c.form = form;
    c.ifRange = ifRange;
    c.start = share.start;
    c.share = {share.start, share.end};
    c.attempt = attempt;
    c.furthestAtOpen = task.furthest;
    c.headersDue = Clock::now() + options_.headerTime;
    c.easy.reset(curl_easy_init());
    CURL* easy = c.easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, task.address.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &c);
    curl_support::applyTransferOptions(easy, options_.transfer, "http,https,ftp");
    // A web address is not led to an FTP one, whose answers it would not judge.
    if (!task.ftp) curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "XLDownload/1.0");
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(options_.serverResponseTime.count()));
#if LIBCURL_VERSION_NUM >= 0x075700
    // A handle that leaves during a slow name lookup does not wait for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Scheduler::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &c);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Scheduler::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &c);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Scheduler::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &c);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (task.ftp) {
        // The commands sent, so that only the answer to a RETR is taken.
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Scheduler::onDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &c);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(share.start));
    } else if (form != Asked::Form::plain) {
        const std::string range = std::to_string(share.start) + "-" +
                                  (form == Asked::Form::range ? std::to_string(share.end - 1) : "");
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
        if (ifRange) {
            const std::string value = task.validator.substr(task.validator.find(' ') + 1);
            const std::string header = "If-Range: " + value;
            curl_support::appendHeader(c.headers, header.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, c.headers.get());
        }
    }
    curl_multi_add_handle(multi_, easy);
    task.connections.push_back(std::move(connection));
    return c;
}

void Scheduler::close(Task& task, Connection& c) {
    curl_multi_remove_handle(multi_, c.easy.get());
    task.connections.erase(
        std::find_if(task.connections.begin(), task.connections.end(),
                     [&](const std::unique_ptr<Connection>& p) { return p.get() == &c; }));
}

void Scheduler::closeAll(Task& task) {
    while (!task.connections.empty()) close(task, *task.connections.back());
}

// Called at least once a second: a server that keeps the headers of its
// answer coming, a line at a time, is given up at their time.
int Scheduler::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& c = *static_cast<Connection*>(user);
    const bool headersIn = c.task->ftp ? c.accepted : c.answer.complete();
    if (headersIn || Clock::now() < c.headersDue) return 0;
    c.end(Ruling::retry, "no answer within the header time");
    return 1;
}

size_t Scheduler::onHeader(char* data, size_t size, size_t count, void* user) {
    auto& c = *static_cast<Connection*>(user);
    const size_t n = size * count;
    c.task->moveTo(TaskState::connected);
    if (c.task->ftp) return n;  // an FTP server's replies: the answer is judged at its first byte
    if (!c.answer.addLine(std::string_view(data, n))) return n;
    if (c.accepted || c.ending) return n;
    // A refused answer ends before its body.
    return c.scheduler->act(c, judge(c.task->asked(c), c.answer)) ? n : 0;
}

bool Scheduler::act(Connection& c, const Verdict& verdict) {
    Task& task = *c.task;
    note(task, "answer to " + rangeText({c.start, c.share.end}) + ": " +
                   rulingName(verdict.ruling) + " (" + verdict.why + ")");
    if (verdict.ruling != Ruling::accept) {
        c.retryAfter = verdict.retryAfter;
        c.end(verdict.ruling, verdict.why);
        return false;
    }
    if (c.sample &&
        (verdict.restart || verdict.total != task.total || (!task.ftp && !verdict.ranges))) {
        // The recorded file is not the one the server has now, or the
        // server cannot show its pieces: it is fetched again.
        c.end(Ruling::plainAgain, "the recorded file is not the server's: " + verdict.why);
        return false;
    }
    if (verdict.restart) {
        // A resumed connection that gets the whole file: what was kept is dropped.
        task.startOver();
        c.start = 0;
        c.share = {0, kUnknown};
    }
    if (verdict.validator) task.validator = *verdict.validator;
    task.total = verdict.total;
    if (verdict.total != kUnknown) {
        // A file that cannot fit fails before a byte of it is written.
        const uint64_t needed = verdict.total - std::min(verdict.total, task.done.size());
        const std::optional<uint64_t> free = task.files.freeBytes();
        if (free && *free < needed) {
            // What a resumed task has is kept: it fitted, and room made
            // for the rest lets a later task go on. A disk that filled
            // while this run's bytes came (a further connection's answer
            // finds no room) keeps nothing, as a write that finds none.
            if (task.roomFound) task.noSpace = true;
            c.end(Ruling::fail, std::string(kDiskFull) + ": the file needs " +
                                    std::to_string(needed) + " more bytes, " +
                                    std::to_string(*free) + " are free");
            return false;
        }
        task.roomFound = true;
    }
    if (c.share.end == kUnknown) c.share.end = verdict.total;
    if (!verdict.ranges) {
        task.splittable = false;
        task.limit.toOne();
    } else {
        task.splittable = !task.plain && task.limit.allowsSeveral();
    }
    c.accepted = true;
    if (c.ifRange && verdict.ranges) {
        // The resumed file is the same: the rest of what is missing waits
        // for connections.
        for (const ByteRange& gap : task.done.missing(task.total))
            if (gap.start != c.start) task.waiting.push_back({gap, 0, Clock::now()});
    }
    return true;
}

size_t Scheduler::onBody(char* data, size_t size, size_t count, void* user) {
    auto& c = *static_cast<Connection*>(user);
    const size_t n = size * count;
    if (c.task->ftp && !c.accepted && !c.scheduler->judgeFtp(c)) return 0;
    return c.scheduler->write(c, data, n);
}

size_t Scheduler::write(Connection& c, const char* data, size_t n) {
    Task& task = *c.task;
    std::lock_guard lock(task.writing);
    if (task.writesClosed || !c.accepted) return 0;
    task.moveTo(TaskState::downloading);
    const uint64_t room = c.share.end == kUnknown ? n : std::min<uint64_t>(n, c.share.remaining());
    std::string written;
    for (uint64_t at = 0; at < room;) {
        const uint64_t position = c.share.position + at;
        const ByteRangeSet::Run run = task.done.runAt(position);
        const auto length = static_cast<size_t>(std::min<uint64_t>(room - at, run.end - position));
        if (run.inSet) {
            // Another connection wrote these bytes already (where two shares
            // meet): a server that sends other bytes than it says is caught.
            written.resize(length);
            if (!task.files.read(written.data(), length, position) ||
                written.compare(0, length, data + at, length) != 0) {
                c.end(Ruling::plainAgain, "bytes " + rangeText({position, position + length}) +
                                              " differ from those written before");
                return 0;
            }
        } else {
            if (const int error = task.files.write(data + at, length, position); error != 0) {
                // A full disk or a failing one: the task fails at once, and
                // on a full one leaves nothing that would keep it full.
                if (error == ENOSPC || error == EDQUOT) {
                    task.noSpace = true;
                    c.end(Ruling::fail, kDiskFull);
                } else {
                    c.end(Ruling::fail, "the file cannot be written");
                }
                return 0;
            }
            task.keep({position, position + length});
        }
        at += length;
    }
    c.share.position += room;
    if (c.share.end != kUnknown && c.share.position >= c.share.end) {
        // The share is written. The connection stops here, before anything
        // more of it can arrive or its server can keep it waiting; the
        // engine's loop takes it out.
        c.atEnd = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    return n;
}

// The commands sent and the replies to them. libcurl's own last reply code
// is not kept for this: when a transfer ends, libcurl may close another,
// idle connection with its handle, and the QUIT sent there (and its reply,
// or none) overwrite it. Such a QUIT and what answers it are not taken.
int Scheduler::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto& c = *static_cast<Connection*>(user);
    const std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        c.quitting = text.substr(0, 4) == "QUIT";
        if (!c.quitting) c.retrieving = text.substr(0, 5) == "RETR ";
    } else if (type == CURLINFO_HEADER_IN && !c.quitting) {
        if (const std::optional<int> code = ftpReplyCode(text)) c.ftpReply = *code;
    }
    return 0;
}

// An FTP answer, at its first byte: the size from the server's SIZE, the
// file's time as its validator.
bool Scheduler::judgeFtp(Connection& c) {
    FtpReply reply;
    reply.retrieving = c.retrieving;
    curl_off_t remaining = -1;
    curl_easy_getinfo(c.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remaining);
    if (remaining >= 0) reply.remaining = static_cast<uint64_t>(remaining);
    curl_off_t fileTime = -1;
    curl_easy_getinfo(c.easy.get(), CURLINFO_FILETIME_T, &fileTime);
    if (fileTime >= 0) reply.fileTime = fileTime;
    return act(c, judge(c.task->asked(c), reply));
}

}  // namespace engine
