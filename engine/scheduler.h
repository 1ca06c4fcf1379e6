// The engine's thread's work on its tasks: beginning one, each turn of the
// loop (connections that are done leave, waiting shares and further
// connections start), the judging of every answer, retries and fallbacks,
// and the task's end. Only the engine's thread calls it.
#pragma once

#include "engine/engine.h"
#include "engine/retries.h"
#include "engine/task.h"

#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scheduler {
public:
    // finished is told once a task's connections and files are closed.
    Scheduler(const EngineOptions& options, CURLM* multi, std::function<void(Task&)> finished)
        : options_(options),
          multi_(multi),
          finished_(std::move(finished)),
          retries_{options.retries, options.firstRetryWait, options.maxRetryAfter} {}

    // The task is taken up: resumed from its record, or asked for afresh.
    void begin(Task& task);
    // One turn for a task: connections that are done with their share
    // leave, the task completes or runs out of time, waiting shares and
    // further connections start, the record is brought up to date. Returns
    // how soon the task wants its next turn.
    Clock::duration runTurn(Task& task);
    // A connection's transfer ended with result.
    void onDone(Connection& c, CURLcode result);
    // Failed for good, for the reason given: what can be resumed is kept.
    void fail(Task& task, std::string_view why);
    // Stopped, failed or ended with the engine: a task that can be resumed
    // keeps its work file and record, any other leaves nothing.
    void abandon(Task& task);

    // One line of the log, for the task.
    void note(const Task& task, std::string_view line) const;

private:
    // connection.cpp: a connection's handle, its answer and its bytes.
    Connection& open(Task& task, ByteRange share, Asked::Form form, int attempt, bool ifRange);
    void close(Task& task, Connection& c);
    void closeAll(Task& task);
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);
    bool judgeFtp(Connection& c);
    // The verdict on a connection's answer, acted on: false ends it.
    bool act(Connection& c, const Verdict& verdict);
    size_t write(Connection& c, const char* data, size_t size);

    void retry(Task& task, ByteRange rest, int attempt, std::chrono::seconds retryAfter,
               std::string_view why);
    // Everything dropped, and the file asked for whole on one connection
    // without ranges.
    void plainAgain(Task& task, std::string_view why, int attempt = 0,
                    Clock::time_point notBefore = Clock::now());
    void giveBack(Task& task, ByteRange rest, int attempt);
    void startWaiting(Task& task, Clock::time_point now, Clock::duration& soonest);
    // The next sample of a file that its record says is whole.
    void openSample(Task& task);
    void split(Task& task);
    void keepRecord(Task& task, bool now);
    void complete(Task& task);
    void closeEverything(Task& task);

    const EngineOptions& options_;
    CURLM* multi_;
    std::function<void(Task&)> finished_;
    RetryPolicy retries_;
};

// "a-b" for the bytes a..b-1 of a range, "a-" for one of unknown end.
[[nodiscard]] std::string rangeText(ByteRange range);

// The pieces of a file of total bytes that are fetched again and compared
// before a record's word that it is whole is taken: its first, middle and
// last bytes, or the whole of a small file.
[[nodiscard]] std::vector<ByteRange> samplesOf(uint64_t total);

}  // namespace engine
