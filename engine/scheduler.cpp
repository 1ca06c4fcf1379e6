#include "engine/scheduler.h"

#include "engine/ftp_address.h"

#include <algorithm>

namespace engine {
namespace {

std::string millisecondsText(Clock::duration wait) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
           " ms";
}

}  // namespace

void Scheduler::note(const Task& task, std::string_view line) const {
    if (!options_.log) return;
    options_.log(escapedLine("task " + std::to_string(task.id) + ": " + std::string(line)));
}

void Scheduler::begin(Task& task) {
    task.moveTo(TaskState::connecting);
    task.begunAt = Clock::now();
    task.lastRecord = Clock::now();  // a record is first due a whole interval in
    note(task, "fetches " + task.address + " into " + task.target.string());
    if (task.ftp && !ftpAddressNamesAFile(task.address)) {
        // An FTP address of a folder would save its listing as the file.
        fail(task, "the FTP address names a folder");
        return;
    }
    const std::optional<ResumeRecord> record = task.files.resumeRecordFor(task.address);
    if (!record) {
        // A record of another address, or none: the task starts afresh.
        task.startOver();
        open(task, {0, kUnknown}, task.ftp ? Asked::Form::plain : Asked::Form::whole, 0, false);
        return;
    }
    task.total = record->total;
    task.done = record->done;
    task.received = task.done.size();
    task.furthest = task.done.size();
    task.validator = record->validator;
    task.files.recordedAlready(record->done.size());
    note(task, "resumes with " + std::to_string(task.done.size()) + " of " +
                   std::to_string(record->total) + " bytes");
    const std::vector<ByteRange> missing = record->done.missing(record->total);
    if (missing.empty()) {
        // A record that says the file is whole is not taken at its word:
        // a fresh answer must give the same size and validator, and pieces
        // of the file fetched again must match the work file's bytes.
        task.samples = samplesOf(record->total);
        note(task, "checks the recorded file against the server, " +
                       std::to_string(task.samples.size()) + " pieces");
        openSample(task);
        return;
    }
    if (task.ftp && missing.size() == 1) {
        open(task, {missing[0].start, record->total}, Asked::Form::plain, 0, true);
        return;
    }
    // The first missing share on the first connection, with If-Range; the
    // rest waits until its answer says that the file is the same.
    open(task, missing[0], Asked::Form::range, 0, true);
}

Clock::duration Scheduler::runTurn(Task& task) {
    for (size_t i = 0; i < task.connections.size();) {
        if (task.connections[i]->atEnd)
            close(task, *task.connections[i]);
        else
            ++i;
    }
    constexpr Clock::duration kIdle = std::chrono::milliseconds(500);
    if (task.finished) return kIdle;
    if (!task.samples.empty() && task.connections.empty() && task.waiting.empty()) openSample(task);
    const uint64_t total = task.total;
    if (total != kUnknown && task.done.covers({0, total}) && task.connections.empty() &&
        task.samples.empty()) {
        complete(task);
        return kIdle;
    }
    const auto now = Clock::now();
    if (now - task.begunAt >= options_.taskTimeLimit) {
        fail(task, "not complete within its time limit");  // it keeps what can be resumed
        return kIdle;
    }
    Clock::duration soonest = kIdle;
    startWaiting(task, now, soonest);
    split(task);
    if (task.connections.empty() && task.waiting.empty()) {
        // Nothing runs and nothing waits, yet the file is not whole: what
        // is missing is asked for again.
        if (task.total == kUnknown)
            task.waiting.push_back({{0, kUnknown}, 0, now});
        else
            for (const ByteRange& gap : task.done.missing(task.total))
                task.waiting.push_back({gap, 0, now});
    }
    keepRecord(task, false);
    return soonest;
}

std::vector<ByteRange> samplesOf(uint64_t total) {
    constexpr uint64_t kPiece = 16 * 1024;
    if (total <= 3 * kPiece) return {{0, total}};
    const uint64_t middle = total / 2 - kPiece / 2;
    return {{0, kPiece}, {middle, middle + kPiece}, {total - kPiece, total}};
}

// Each piece on a connection of its own, one after another, with If-Range:
// the bytes it brings are compared where the work file holds them already.
void Scheduler::openSample(Task& task) {
    const ByteRange piece = task.samples.front();
    task.samples.erase(task.samples.begin());
    Connection& c = open(task, piece, task.ftp ? Asked::Form::plain : Asked::Form::range, 0, true);
    c.sample = true;
}

// Shares that wait, given back or due to be asked again, take the room
// there is; soonest learns when the next falls due.
void Scheduler::startWaiting(Task& task, Clock::time_point now, Clock::duration& soonest) {
    for (size_t i = 0; i < task.waiting.size();) {
        const Waiting w = task.waiting[i];
        if (w.notBefore > now) {
            soonest = std::min<Clock::duration>(soonest, w.notBefore - now);
            ++i;
        } else if (task.limit.hasRoom(task.connections.size())) {
            task.waiting.erase(task.waiting.begin() + static_cast<long>(i));
            Asked::Form form = Asked::Form::range;
            if (task.ftp || (w.range.end == kUnknown && task.plain))
                form = Asked::Form::plain;
            else if (w.range.end == kUnknown)
                form = Asked::Form::whole;
            open(task, w.range, form, w.attempt, false);
        } else {
            ++i;
        }
    }
}

// Further connections, each with the back half of the largest share. Each
// asks from a little before its half, where the share's own connection
// writes too: whichever of the two comes second compares those bytes.
void Scheduler::split(Task& task) {
    while (task.splittable && task.waiting.empty() && task.limit.hasRoom(task.connections.size())) {
        std::vector<Share*> shares;
        for (auto& c : task.connections)
            if (c->accepted && c->share.end != kUnknown) shares.push_back(&c->share);
        const std::optional<ByteRange> piece = takeHalfOfLargest(shares, options_.minPiece);
        if (!piece) break;
        const uint64_t seam = std::min({options_.seamBytes, options_.minPiece, piece->start});
        const ByteRange asked{piece->start - seam, piece->end};
        note(task, "splits off " + rangeText(*piece) + " for a further connection, asked from " +
                       std::to_string(asked.start));
        open(task, asked, Asked::Form::range, 0, false);
    }
}

void Scheduler::onDone(Connection& c, CURLcode result) {
    Task& task = *c.task;
    if (task.finished) return;
    if (task.ftp && !c.accepted && result == CURLE_OK) (void)judgeFtp(c);  // an empty file
    std::optional<Ruling> ruling = c.ending;
    std::string why = c.why;
    if (!ruling && !c.atEnd) {
        const bool shareLeft = c.share.end != kUnknown && c.share.remaining() > 0;
        if (result == CURLE_OK && c.accepted && !shareLeft) {
            // Done; a file of unknown size is whole when its one connection ends well.
            if (task.total == kUnknown) task.total = task.done.size();
        } else if (task.ftp && !c.accepted && result != CURLE_OK) {
            // The server refused before the file's first byte: a file that
            // is not there fails at once, as an HTTP 404 does.
            Verdict verdict = judge(FtpRefusal{result, c.ftpReply});
            ruling = verdict.ruling;
            why = std::move(verdict.why);
        } else if (!c.accepted && result != CURLE_OK && task.connections.size() > 1 &&
                   c.start != 0) {
            ruling = Ruling::giveBack;  // a further connection the server would not take
            why = std::string("a further connection refused: ") + curl_easy_strerror(result);
        } else {
            ruling = Ruling::retry;  // cut, timed out, stalled, or ended early
            why = result == CURLE_OK ? std::string("ended early") : curl_easy_strerror(result);
        }
    }
    const ByteRange rest{c.share.position, c.share.end};
    const bool progressed = c.share.position > c.start && task.furthest > c.furthestAtOpen;
    const int attempt = attemptsSoFar(c.attempt, progressed);
    const auto retryAfter = c.retryAfter;
    close(task, c);
    if (!ruling) return;
    switch (*ruling) {
        case Ruling::accept:
            break;
        case Ruling::retry:
            retry(task, rest, attempt, retryAfter, why);
            break;
        case Ruling::giveBack:
            giveBack(task, rest, attempt);
            break;
        case Ruling::lie:
            // A server that offers other bytes than it was asked for once is
            // given the share back; twice, and it is asked for the whole file
            // on one plain connection.
            if (++task.lies >= 2)
                plainAgain(task, "a second lie about ranges");
            else
                giveBack(task, rest, attempt);
            break;
        case Ruling::plainAgain:
            plainAgain(task, why);
            break;
        case Ruling::fail:
            fail(task, why);
            break;
    }
}

void Scheduler::giveBack(Task& task, ByteRange rest, int attempt) {
    task.limit.lower();
    note(task, "gives back " + rangeText(rest) + "; at most " + std::to_string(task.limit.value()) +
                   " connections");
    task.waiting.push_back({rest, attempt, Clock::now()});
}

void Scheduler::retry(Task& task, ByteRange rest, int attempt, std::chrono::seconds retryAfter,
                      std::string_view why) {
    const std::optional<std::chrono::milliseconds> wait = retries_.waitAfter(attempt, retryAfter);
    if (!wait) {
        fail(task, "out of retries for " + rangeText(rest) + ", the last " + std::string(why));
        return;
    }
    note(task, "retries " + rangeText(rest) + " (" + std::string(why) + "), attempt " +
                   std::to_string(attempt + 1) + " in " + millisecondsText(*wait));
    if (!task.splittable && !task.ftp && task.done.size() > 0) {
        // Without ranges there is no going on from the middle.
        plainAgain(task, "no ranges to go on with", attempt + 1, Clock::now() + *wait);
        return;
    }
    task.waiting.push_back({rest, attempt + 1, Clock::now() + *wait});
}

// The server cannot keep its story straight, or will not serve ranges
// again: everything is dropped and the file asked for whole, on one
// connection without ranges.
void Scheduler::plainAgain(Task& task, std::string_view why, int attempt,
                           Clock::time_point notBefore) {
    if (task.plain && attempt == 0) {
        fail(task, "still contradicting itself without ranges: " + std::string(why));
        return;
    }
    note(task, "falls back to one connection from byte 0: " + std::string(why));
    closeAll(task);
    task.startOver();
    task.validator.clear();
    task.plain = true;
    task.splittable = false;
    task.limit.toOne();
    task.waiting.push_back({{0, kUnknown}, attempt, notBefore});
}

// The record beside the work file, once the file's size is known: its data
// is on the disk before the record says so. It tells how far the download
// is whatever the server says about ranges; one that no later task could go
// on from (no ranges or no validator) is kept without its validator, which
// no task takes up.
void Scheduler::keepRecord(Task& task, bool now) {
    if (!task.files.canRecord() || task.total == kUnknown ||
        task.done.size() == task.files.recordedBytes())
        return;
    if (!now && Clock::now() - task.lastRecord < options_.recordInterval) return;
    ResumeRecord record = task.resumeRecord();
    if (!task.resumable()) record.validator.clear();
    task.files.record(record);
    task.lastRecord = Clock::now();
}

void Scheduler::closeEverything(Task& task) {
    closeAll(task);
    task.waiting.clear();
    task.files.close();
    finished_(task);
}

// The whole file is in the work file: it takes the target's name, or a
// numbered one when that holds other bytes, and the record goes.
void Scheduler::complete(Task& task) {
    closeAll(task);
    // A stop waits for the writing lock until the state is final.
    std::unique_lock lock(task.writing);
    if (task.writesClosed) {
        lock.unlock();
        abandon(task);
        return;
    }
    const std::optional<std::string> stored =
        task.files.store(task.total, task.target.filename().string());
    if (stored) {
        task.storedPath = (task.target.parent_path() / *stored).string();
        note(task, "complete, stored as " + *stored);
    } else {
        note(task, "failed: no name to store the file under");
    }
    task.moveTo(stored ? TaskState::complete : TaskState::failed);
    task.writesClosed = true;
    lock.unlock();
    closeEverything(task);
}

// The state turns final once the files are set right, so that whoever sees
// it sees them as they stay.
void Scheduler::fail(Task& task, std::string_view why) {
    note(task, "failed: " + std::string(why));
    {
        std::lock_guard lock(task.writing);
        task.writesClosed = true;
    }
    abandon(task);
    std::lock_guard lock(task.writing);
    task.moveTo(TaskState::failed);
}

// Without a record on the disk (a full one cannot take it) the file goes
// too, and so does everything of a task that the disk had no room for.
void Scheduler::abandon(Task& task) {
    if (task.finished) return;
    closeAll(task);
    if (!task.noSpace) keepRecord(task, true);
    const bool keep =
        !task.noSpace && task.resumable() && task.files.recorded() && task.done.size() > 0;
    if (keep) note(task, "keeps " + std::to_string(task.done.size()) + " bytes to resume");
    task.files.leave(keep);
    closeEverything(task);
}

}  // namespace engine
