#include "engine/engine.h"

#include "engine/answer.h"
#include "engine/byte_ranges.h"
#include "engine/ftp_address.h"
#include "engine/resume_record.h"
#include "engine/task_files.h"
#include "engine/xldownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kUnknown = UINT64_MAX;
constexpr size_t kNameMax = NAME_MAX;
// Each connection's receive buffer. libcurl's largest (10 MiB) fills on a
// fast link and eight of them would hold 80 MiB; a quarter of a MiB keeps the
// same throughput on loopback.
constexpr long kReceiveBuffer = 256L * 1024;

// Task ids stay unique for the life of the process, across engines.
std::atomic<int32_t> nextTaskId{1};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isFtp(const std::string& address) { return lower(address.substr(0, 6)) == "ftp://"; }

bool makeDirectories(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    return fs::is_directory(directory, error);
}

struct Task;

enum class Asked {
    whole,  // "bytes=start-": from start to the end of the file
    range,  // "bytes=start-end-1": exactly the share
    plain,  // no range: the file from its first byte
};

// Why a connection was ended on its answer, before any of its bytes was kept.
enum class Verdict { none, retry, giveBack, lie, plainAgain, fail, writeFailed };

struct Connection {
    Task* task = nullptr;
    curl_support::Easy easy;
    curl_support::HeaderList headers;
    Asked asked = Asked::whole;
    bool ifRange = false;  // a resumed start, which the file must not have changed since
    uint64_t start = 0;    // the first byte asked for
    Share share;           // end kUnknown while the file's size is unknown
    Answer answer;
    bool accepted = false;  // the answer was checked: its bytes may be written
    bool atEnd = false;     // it has written the last byte of its share and is paused
    Verdict verdict = Verdict::none;
    std::chrono::seconds retryAfter{0};
    int attempt = 0;               // how often this share has been asked again
    uint64_t furthestAtOpen = 0;   // the task's furthest when the connection opened
    Clock::time_point headersDue;  // the headers of its answer must be in by then
    bool retrieving = false;       // FTP: the last command sent was a RETR
};

// A share waiting for a connection: given back, or to be asked again.
struct Waiting {
    ByteRange range;
    int attempt = 0;
    Clock::time_point notBefore;
};

struct Task {
    int32_t id = 0;
    fs::path target;
    int folderFd = -1;  // the target's folder, where the names below are
    std::string workName;
    std::string recordName;  // empty when the task cannot be resumed (another holds the name)
    std::string storedPath;  // where the completed file is, written before the status
    std::string address;
    bool ftp = false;
    int fd = -1;

    // Read by queries on other threads, without a lock.
    std::atomic<int32_t> status{1};  // 1: waiting for the connection
    std::atomic<uint64_t> total{kUnknown};
    std::atomic<uint64_t> received{0};  // the size of done

    // Held while the file is written, and by a stop: once a stop has set
    // stopped, nothing more is written.
    std::mutex writing;
    bool stopped = false;

    // The engine thread's own.
    ByteRangeSet done;  // the bytes in the file
    void keep(ByteRange range) {
        done.add(range);
        received = done.size();
        furthest = std::max(furthest, done.size());
    }
    void dropAll() {
        done.clear();
        received = 0;
    }
    std::string validator;
    bool splittable = false;
    bool plain = false;  // fell back to one connection without ranges
    int connectionLimit = 1;
    int lies = 0;
    long ftpFileTime = -1;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<Waiting> waiting;
    bool begun = false;  // taken up by the engine's thread; until then it has no turns
    bool finished = false;
    Clock::time_point begunAt{};
    uint64_t furthest = 0;  // the most bytes the file has held, restarts included
    Clock::time_point lastRecord{};
    uint64_t recordedBytes = 0;
    bool recorded = false;  // a record of the file's bytes is on the disk
};

}  // namespace

bool isSupportedAddress(const std::string& address) {
    const auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = lower(address.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

class DownloadEngine::Impl {
public:
    explicit Impl(EngineOptions options) : options_(options) {
        curl_support::initialiseOnce();
        multi_.reset(curl_multi_init());
        // Connections of their own: shares must not be multiplexed onto one.
        curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    }

    void start(std::shared_ptr<Impl> self) {
        thread_ = std::thread([self] {
            self->run();
            std::lock_guard lock(self->mutex_);
            self->ended_ = true;
            self->endedChanged_.notify_all();
        });
    }

    // Ends the engine within the shutdown time: a thread that a server keeps
    // past it is let go, and finishes on its own.
    void shutDown() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        curl_multi_wakeup(multi_.get());
        const bool ended =
            endedChanged_.wait_for(lock, options_.shutdownTime, [this] { return ended_; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

    int32_t createTask(const std::string& targetPath, const std::string& address, int32_t& taskId) {
        if (!isSupportedAddress(address)) return xlUnsupportedProtocol;
        const fs::path target(targetPath);
        const std::string name = target.filename();
        std::error_code error;
        if (name.empty() || name == "." || name == ".." || fs::is_directory(target, error))
            return xlNoFileName;
        if (name.size() > kNameMax) return xlInvalidFileName;
        const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
        if (!makeDirectories(directory)) return xlCannotCreateDirectory;

        {
            std::lock_guard lock(mutex_);
            const auto running = std::count_if(tasks_.begin(), tasks_.end(), [](const auto& entry) {
                return !entry.second->finished;
            });
            if (static_cast<size_t>(running) >= options_.maxTasks) return xlTooManyTasks;
        }

        auto task = std::make_shared<Task>();
        const int32_t opened = openFiles(*task, directory, hiddenNamesFor(name));
        if (opened != xlSuccess) {
            if (task->folderFd >= 0) ::close(task->folderFd);
            return opened;
        }
        task->target = target;
        task->address = address;
        task->ftp = isFtp(address);
        task->connectionLimit = task->ftp ? 1 : std::max(1, options_.connectionsPerTask);
        task->id = nextTaskId++;
        {
            std::lock_guard lock(mutex_);
            tasks_[task->id] = task;
            arrived_.push_back(task);
        }
        taskId = task->id;
        curl_multi_wakeup(multi_.get());
        return xlSuccess;
    }

    int32_t query(int32_t taskId, TaskInfo& info) const {
        const std::shared_ptr<Task> task = find(taskId);
        if (!task) return xlNoSuchTask;
        const uint64_t total = task->total;
        info = {task->status, total == kUnknown ? 0 : total, task->received};
        return xlSuccess;
    }

    int32_t storedPath(int32_t taskId, std::string& path) const {
        const std::shared_ptr<Task> task = find(taskId);
        if (!task) return xlNoSuchTask;
        if (task->status != xlTaskComplete) return xlInvalidArgument;
        path = task->storedPath;
        return xlSuccess;
    }

    void stop(int32_t taskId) {
        const std::shared_ptr<Task> task = find(taskId);
        if (!task) return;
        {
            // From here on the task writes nothing, and its status is final.
            std::lock_guard lock(task->writing);
            if (task->status == xlTaskComplete || task->status == xlTaskFailed) return;
            task->stopped = true;
            task->status = xlTaskFailed;
        }
        // The engine's thread takes the task's connections out and sets its
        // files right; the caller waits for that, within the shutdown time.
        std::unique_lock lock(mutex_);
        stops_.push_back(task);
        curl_multi_wakeup(multi_.get());
        finishedChanged_.wait_for(lock, options_.shutdownTime,
                                  [&] { return task->finished || ended_; });
    }

private:
    // The task's work file, and its record's name when it can be resumed.
    static int32_t openFiles(Task& task, const fs::path& directory, const HiddenNames& hidden) {
        task.folderFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (task.folderFd < 0) return xlCannotCreateDirectory;
        task.workName = hidden.work;
        removeLeftoverWorkFiles(task.folderFd, hidden);
        WorkFileResult result = openWorkFile(task.folderFd, hidden.work, task.fd);
        if (result == WorkFileResult::opened) {
            task.recordName = hidden.record;
        } else if (result == WorkFileResult::busy || result == WorkFileResult::blocked) {
            // Another task downloads to the same target, or something not
            // ours is in the way: this one takes a file of its own and cannot
            // be resumed.
            result = makeFreshWorkFile(task.folderFd, hidden.work, task.workName, task.fd);
        }
        if (result == WorkFileResult::opened) return xlSuccess;
        return result == WorkFileResult::tooLong ? xlInvalidFileName : xlCannotCreateDirectory;
    }

    std::shared_ptr<Task> find(int32_t taskId) const {
        std::lock_guard lock(mutex_);
        const auto it = tasks_.find(taskId);
        return it == tasks_.end() ? nullptr : it->second;
    }

    // The engine's thread.
    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Task>> arrived, stops;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                arrived.swap(arrived_);
                stops.swap(stops_);
            }
            for (auto& task : arrived) begin(*task);
            for (auto& task : stops) abandon(*task);
            int running = 0;
            curl_multi_perform(multi_.get(), &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Connection* connection = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
                if (connection) onDone(*connection, message->data.result);
            }
            Clock::duration nextWake = std::chrono::milliseconds(500);
            // A task created since this turn's arrivals were taken waits for
            // the next turn, which begins it.
            for (auto& [id, task] : snapshot())
                if (task->begun && !task->finished) nextWake = std::min(nextWake, tend(*task));
            const auto waitMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextWake).count();
            curl_multi_poll(multi_.get(), nullptr, 0,
                            static_cast<int>(std::max<long long>(waitMs, 1)), nullptr);
        }
        // The end: every task keeps what it has for a later one. No goodbye to
        // the servers: handles leave mid-transfer, so no FTP QUIT is sent.
        for (auto& [id, task] : snapshot()) fail(*task);
        // Connections still cached close here, on this thread, which the
        // caller of shutDown does not wait for beyond the shutdown time.
        std::lock_guard lock(mutex_);
        multi_.reset();
    }

    std::map<int32_t, std::shared_ptr<Task>> snapshot() const {
        std::lock_guard lock(mutex_);
        return tasks_;
    }

    void begin(Task& task) {
        task.begun = true;
        task.begunAt = Clock::now();
        task.lastRecord = Clock::now();  // a record is first due a whole interval in
        if (task.ftp && !ftpAddressNamesAFile(task.address)) {
            // An FTP address of a folder would save its listing as the file.
            fail(task);
            return;
        }
        std::optional<ResumeRecord> record;
        if (!task.recordName.empty()) record = readResumeRecord(task.folderFd, task.recordName);
        struct stat info {};
        const bool kept = record && record->address == task.address && !record->validator.empty() &&
                          ::fstat(task.fd, &info) == 0 &&
                          static_cast<uint64_t>(info.st_size) >= record->done.size() &&
                          !record->done.ranges().empty() &&
                          static_cast<uint64_t>(info.st_size) >= record->done.ranges().back().end;
        if (!kept) {
            // A record of another address, or none: the task starts afresh.
            removeRecord(task);
            emptyFile(task);
            open(task, {0, kUnknown}, task.ftp ? Asked::plain : Asked::whole, 0, false);
            return;
        }
        task.total = record->total;
        task.done = record->done;
        task.received = task.done.size();
        task.furthest = task.done.size();
        task.validator = record->validator;
        task.recordedBytes = record->done.size();
        task.recorded = true;
        const std::vector<ByteRange> missing = record->done.missing(record->total);
        if (missing.empty()) {
            complete(task);
            return;
        }
        if (task.ftp && missing.size() == 1) {
            open(task, {missing[0].start, record->total}, Asked::plain, 0, true);
            return;
        }
        // The first missing share on the first connection, with If-Range; the
        // rest waits until its answer says that the file is the same.
        open(task, {missing[0].start, missing[0].end}, Asked::range, 0, true);
    }

    Connection& open(Task& task, ByteRange share, Asked asked, int attempt, bool ifRange) {
        auto connection = std::make_unique<Connection>();
        Connection& c = *connection;
        c.task = &task;
        c.asked = asked;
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
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &c);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &c);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &c);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (task.ftp) {
            // The commands sent, so that only the answer to a RETR is taken.
            curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
            curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &c);
            curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
            curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
            curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(share.start));
        } else if (asked != Asked::plain) {
            const std::string range = std::to_string(share.start) + "-" +
                                      (asked == Asked::range ? std::to_string(share.end - 1) : "");
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
            if (ifRange) {
                const std::string value = task.validator.substr(task.validator.find(' ') + 1);
                const std::string header = "If-Range: " + value;
                curl_support::appendHeader(c.headers, header.c_str());
                curl_easy_setopt(easy, CURLOPT_HTTPHEADER, c.headers.get());
            }
        }
        curl_multi_add_handle(multi_.get(), easy);
        task.connections.push_back(std::move(connection));
        return c;
    }

    // Called at least once a second: a server that keeps the headers of its
    // answer coming, a line at a time, is given up at their time.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& c = *static_cast<Connection*>(user);
        const bool headersIn = c.task->ftp ? c.accepted : c.answer.complete();
        if (headersIn || Clock::now() < c.headersDue) return 0;
        if (c.verdict == Verdict::none) c.verdict = Verdict::retry;
        return 1;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto& c = *static_cast<Connection*>(user);
        const size_t n = size * count;
        int32_t waiting = 1;
        c.task->status.compare_exchange_strong(waiting, xlTaskConnected);
        if (c.task->ftp)
            return n;  // an FTP server's replies: the answer is judged at its first byte
        if (!c.answer.addLine(std::string_view(data, n))) return n;
        if (c.accepted || c.verdict != Verdict::none) return n;
        c.verdict = judge(c);
        return c.verdict == Verdict::none ? n : 0;  // ends a refused answer before its body
    }

    // Whether a connection's answer tells the same story as the task's, and
    // what the task learns from it. Verdict::none accepts its bytes.
    static Verdict judge(Connection& c) {
        Task& task = *c.task;
        const Answer& answer = c.answer;
        const long status = answer.status();
        if (answer.conflictingLengths()) return Verdict::fail;  // two sizes for one body
        if (status == 408 || status == 429 || status >= 500) {
            if (answer.retryAfter()) {
                if (const auto wait = parseRetryAfter(*answer.retryAfter())) c.retryAfter = *wait;
            }
            return Verdict::retry;
        }
        if (status == 416 && c.ifRange) return Verdict::plainAgain;
        const bool first = task.total == kUnknown;
        if (status == 206) {
            if (c.asked == Asked::plain) return Verdict::fail;  // a range it did not ask for
            const auto range =
                answer.contentRange() ? parseContentRange(*answer.contentRange()) : std::nullopt;
            if (!range) {
                if (!first || c.start != 0) return Verdict::lie;
                // A 206 without a usable range: the file from byte 0, on one connection.
                accept(c, answer.contentLength() ? *answer.contentLength() : kUnknown, false);
                return Verdict::none;
            }
            const uint64_t total = first ? range->total : task.total.load();
            const uint64_t last = c.asked == Asked::whole ? total - 1 : c.share.end - 1;
            // Another size or validator: the file changed, or the server
            // cannot say which one it serves.
            if (range->total != total || (!first && answer.validator() != task.validator))
                return Verdict::plainAgain;
            if (range->first != c.start || range->last != last)
                return first ? Verdict::plainAgain : Verdict::lie;
            if (first) task.validator = answer.validator();
            accept(c, total, true);
            if (c.ifRange) {
                // The resumed file is the same: the rest of what is missing
                // waits for connections.
                for (const ByteRange& gap : task.done.missing(task.total))
                    if (gap.start != c.start) task.waiting.push_back({gap, 0, Clock::now()});
            }
            return Verdict::none;
        }
        if (status == 200) {
            if (c.start == 0 || c.ifRange) {
                // The whole file: the server ignores ranges, or the file has
                // changed since the resumed part was fetched.
                if (c.start != 0) restartAtZero(c);
                task.validator = answer.validator();
                accept(c, answer.contentLength() ? *answer.contentLength() : kUnknown, false);
                return Verdict::none;
            }
            return Verdict::giveBack;  // a later share answered with the whole file
        }
        return Verdict::fail;  // 404 and every other answer
    }

    // The connection's bytes go to the file from here on.
    static void accept(Connection& c, uint64_t total, bool ranges) {
        Task& task = *c.task;
        task.total = total;
        if (c.share.end == kUnknown) c.share.end = total;
        if (!ranges) {
            task.splittable = false;
            task.connectionLimit = 1;
        } else {
            task.splittable = !task.plain && task.connectionLimit > 1;
        }
        c.accepted = true;
    }

    // Empties the temporary file, when it holds anything: truncating a file to
    // nothing makes some file systems write it out in full when it closes.
    static void emptyFile(Task& task) {
        struct stat info {};
        if (::fstat(task.fd, &info) == 0 && info.st_size > 0) (void)::ftruncate(task.fd, 0);
    }

    // A resumed connection that gets the whole file: what was kept is dropped.
    static void restartAtZero(Connection& c) {
        Task& task = *c.task;
        task.dropAll();
        task.total = kUnknown;
        task.waiting.clear();
        task.recordedBytes = 0;
        removeRecord(task);
        c.start = 0;
        c.share = {0, kUnknown};
        emptyFile(task);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto& c = *static_cast<Connection*>(user);
        Task& task = *c.task;
        const size_t n = size * count;
        if (task.ftp && !c.accepted && !judgeFtp(c)) return 0;
        std::lock_guard lock(task.writing);
        if (task.stopped || !c.accepted) return 0;
        if (task.status != xlTaskDownloading) task.status = xlTaskDownloading;
        const uint64_t room =
            c.share.end == kUnknown ? n : std::min<uint64_t>(n, c.share.remaining());
        size_t written = 0;
        while (written < room) {
            const ssize_t w = ::pwrite(task.fd, data + written, room - written,
                                       static_cast<off_t>(c.share.position + written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                c.verdict = Verdict::writeFailed;
                return 0;  // a full disk or a failing one: the task fails at once
            }
            written += static_cast<size_t>(w);
        }
        task.keep({c.share.position, c.share.position + room});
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

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        if (type == CURLINFO_HEADER_OUT) {
            auto& c = *static_cast<Connection*>(user);
            c.retrieving = std::string_view(data, size).substr(0, 5) == "RETR ";
        }
        return 0;
    }

    // An FTP answer, at its first byte: the size from the server's SIZE, the
    // file's time as its validator. Only the answer to a RETR is a file.
    static bool judgeFtp(Connection& c) {
        Task& task = *c.task;
        if (!c.retrieving) {
            c.verdict = Verdict::fail;
            return false;
        }
        curl_off_t remaining = -1;
        curl_easy_getinfo(c.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remaining);
        curl_off_t fileTime = -1;
        curl_easy_getinfo(c.easy.get(), CURLINFO_FILETIME_T, &fileTime);
        const uint64_t total =
            remaining >= 0 ? c.start + static_cast<uint64_t>(remaining) : kUnknown;
        const std::string validator = fileTime >= 0 ? "time " + std::to_string(fileTime) : "";
        if (c.ifRange &&
            (total != task.total || validator != task.validator || validator.empty())) {
            c.verdict = Verdict::plainAgain;  // the file changed: fetched again, whole
            return false;
        }
        task.validator = validator;
        accept(c, total, false);
        return true;
    }

    void onDone(Connection& c, CURLcode result) {
        Task& task = *c.task;
        if (task.finished) return;
        if (task.ftp && !c.accepted && result == CURLE_OK) (void)judgeFtp(c);  // an empty file
        Verdict verdict = c.verdict;
        if (verdict == Verdict::none && !c.atEnd) {
            const bool shareLeft = c.share.end == kUnknown ? false : c.share.remaining() > 0;
            if (result == CURLE_OK && c.accepted && !shareLeft) {
                // Done; a file of unknown size is whole when its one connection ends well.
                if (task.total == kUnknown) {
                    task.total = task.done.size();
                }
            } else if (!c.accepted && result != CURLE_OK && task.connections.size() > 1 &&
                       c.start != 0) {
                verdict = Verdict::giveBack;  // a further connection the server would not take
            } else {
                verdict = Verdict::retry;  // cut, timed out, stalled, or ended early
            }
        }
        const ByteRange rest{c.share.position, c.share.end};
        // An attempt that brought bytes the task never had before starts the
        // share's count afresh: retries give up only on a share that stops
        // moving. One that fetches the same first bytes again and again (a
        // server without ranges that cuts) still runs out of them.
        const bool progressed = c.share.position > c.start && task.furthest > c.furthestAtOpen;
        const int attempt = progressed ? 0 : c.attempt;
        const auto retryAfter = c.retryAfter;
        close(task, c);
        switch (verdict) {
            case Verdict::none:
                break;
            case Verdict::retry:
                retry(task, rest, attempt, retryAfter);
                break;
            case Verdict::giveBack:
                task.connectionLimit = std::max(1, task.connectionLimit - 1);
                task.waiting.push_back({rest, attempt, Clock::now()});
                break;
            case Verdict::lie:
                // A server that offers other bytes than it was asked for once is
                // given the share back; twice, and it is asked for the whole file
                // on one plain connection.
                if (++task.lies >= 2) {
                    plainAgain(task);
                } else {
                    task.connectionLimit = std::max(1, task.connectionLimit - 1);
                    task.waiting.push_back({rest, attempt, Clock::now()});
                }
                break;
            case Verdict::plainAgain:
                plainAgain(task);
                break;
            case Verdict::fail:
            case Verdict::writeFailed:
                fail(task);
                break;
        }
    }

    void retry(Task& task, ByteRange rest, int attempt, std::chrono::seconds retryAfter) {
        if (attempt >= options_.retries) {
            fail(task);
            return;
        }
        Clock::duration wait = options_.firstRetryWait * (1 << attempt);
        if (retryAfter.count() > 0)
            wait = std::max<Clock::duration>(wait, std::min(retryAfter, options_.maxRetryAfter));
        if (!task.splittable && !task.ftp && task.done.size() > 0) {
            // Without ranges there is no going on from the middle.
            plainAgain(task, attempt + 1, Clock::now() + wait);
            return;
        }
        task.waiting.push_back({rest, attempt + 1, Clock::now() + wait});
    }

    // The server cannot keep its story straight, or will not serve ranges
    // again: everything is dropped and the file asked for whole, on one
    // connection without ranges.
    void plainAgain(Task& task, int attempt = 0, Clock::time_point notBefore = Clock::now()) {
        if (task.plain && attempt == 0) {
            fail(task);  // already plain, and still contradicting itself
            return;
        }
        while (!task.connections.empty()) close(task, *task.connections.back());
        task.dropAll();
        task.total = kUnknown;
        task.waiting.clear();
        task.validator.clear();
        task.plain = true;
        task.splittable = false;
        task.connectionLimit = 1;
        task.recordedBytes = 0;
        removeRecord(task);
        emptyFile(task);
        task.waiting.push_back({{0, kUnknown}, attempt, notBefore});
    }

    void close(Task& task, Connection& c) {
        curl_multi_remove_handle(multi_.get(), c.easy.get());
        task.connections.erase(
            std::find_if(task.connections.begin(), task.connections.end(),
                         [&](const std::unique_ptr<Connection>& p) { return p.get() == &c; }));
    }

    // One turn of the loop for a task: connections that are done with their
    // share leave, waiting shares and further connections start, the record
    // is brought up to date. Returns how soon the task wants another turn.
    Clock::duration tend(Task& task) {
        for (size_t i = 0; i < task.connections.size();) {
            if (task.connections[i]->atEnd)
                close(task, *task.connections[i]);
            else
                ++i;
        }
        if (task.finished) return std::chrono::milliseconds(500);
        const uint64_t total = task.total;
        const bool whole = total != kUnknown && task.done.covers({0, total});
        if (whole && task.connections.empty()) {
            complete(task);
            return std::chrono::milliseconds(500);
        }
        const auto now = Clock::now();
        if (now - task.begunAt >= options_.taskTimeLimit) {
            fail(task);  // it keeps what can be resumed
            return std::chrono::milliseconds(500);
        }
        Clock::duration soonest = std::chrono::milliseconds(500);
        // Shares that wait: given back, or due to be asked again.
        for (size_t i = 0; i < task.waiting.size();) {
            const Waiting w = task.waiting[i];
            const bool room = static_cast<int>(task.connections.size()) < task.connectionLimit;
            if (w.notBefore > now) {
                soonest = std::min<Clock::duration>(soonest, w.notBefore - now);
                ++i;
            } else if (room) {
                task.waiting.erase(task.waiting.begin() + static_cast<long>(i));
                const Asked asked = w.range.end == kUnknown
                                        ? (task.plain ? Asked::plain : Asked::whole)
                                        : Asked::range;
                open(task, w.range, task.ftp ? Asked::plain : asked, w.attempt, false);
            } else {
                ++i;
            }
        }
        // Further connections, each with half of the largest share.
        while (task.splittable && task.waiting.empty() &&
               static_cast<int>(task.connections.size()) < task.connectionLimit) {
            std::vector<Share*> shares;
            for (auto& c : task.connections)
                if (c->accepted && c->share.end != kUnknown) shares.push_back(&c->share);
            const std::optional<ByteRange> piece = takeHalfOfLargest(shares, options_.minPiece);
            if (!piece) break;
            open(task, *piece, Asked::range, 0, false);
        }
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

    // The record beside the temporary file, when the task can be resumed:
    // its data is on the disk before the record says so.
    void keepRecord(Task& task, bool now) {
        if (task.recordName.empty() || task.validator.empty() || task.plain) return;
        if (task.total == kUnknown || task.done.size() == task.recordedBytes) return;
        if (!now && Clock::now() - task.lastRecord < options_.recordInterval) return;
        const ResumeRecord record{task.address, task.total, task.validator, task.done};
        (void)::fdatasync(task.fd);
        if (writeResumeRecord(task.folderFd, task.recordName, record)) {
            task.recordedBytes = record.done.size();
            task.recorded = true;
        }
        task.lastRecord = Clock::now();
    }

    static void removeRecord(Task& task) {
        if (!task.recordName.empty()) ::unlinkat(task.folderFd, task.recordName.c_str(), 0);
        task.recorded = false;
    }
    static void removeWorkFile(Task& task) { ::unlinkat(task.folderFd, task.workName.c_str(), 0); }

    void closeEverything(Task& task) {
        while (!task.connections.empty()) close(task, *task.connections.back());
        task.waiting.clear();
        if (task.fd >= 0) ::close(task.fd);
        task.fd = -1;
        if (task.folderFd >= 0) ::close(task.folderFd);
        task.folderFd = -1;
        std::lock_guard lock(mutex_);
        task.finished = true;
        finishedChanged_.notify_all();
    }

    // The whole file is in the temporary file: it takes the target's name,
    // or a numbered one when that holds other bytes, and the record goes.
    void complete(Task& task) {
        while (!task.connections.empty()) close(task, *task.connections.back());
        // A stop waits for the writing lock until the status is final.
        std::unique_lock lock(task.writing);
        if (task.stopped) {
            lock.unlock();
            abandon(task);
            return;
        }
        const uint64_t total = task.total;
        // The file has the whole's size already, unless a longer version of it
        // was there before.
        struct stat info {};
        const bool sized =
            ::fstat(task.fd, &info) == 0 && (static_cast<uint64_t>(info.st_size) == total ||
                                             ::ftruncate(task.fd, static_cast<off_t>(total)) == 0);
        std::optional<std::string> stored;
        if (sized)
            stored =
                storeFinishedFile(task.folderFd, task.workName, task.fd, task.target.filename());
        removeRecord(task);
        if (stored)
            task.storedPath = (task.target.parent_path() / *stored).string();
        else
            removeWorkFile(task);
        task.status = stored ? xlTaskComplete : xlTaskFailed;
        task.stopped = true;
        lock.unlock();
        closeEverything(task);
    }

    // Failed for good: what can be resumed is kept, the rest goes.
    // The status turns final once the files are set right, so that whoever
    // sees it sees them as they stay.
    void fail(Task& task) {
        {
            std::lock_guard lock(task.writing);
            task.stopped = true;
        }
        abandon(task);
        std::lock_guard lock(task.writing);
        if (task.status != xlTaskComplete) task.status = xlTaskFailed;
    }

    // Stopped, failed or ended with the engine: a task that can be resumed
    // keeps its temporary file and record, any other leaves nothing. Without
    // a record on the disk (a full one cannot take it) the file goes too.
    void abandon(Task& task) {
        if (task.finished) return;
        while (!task.connections.empty()) close(task, *task.connections.back());
        keepRecord(task, true);
        const bool resumable = task.recorded && !task.validator.empty() && !task.plain &&
                               task.total != kUnknown && task.done.size() > 0;
        if (!resumable) {
            removeWorkFile(task);
            removeRecord(task);
        }
        closeEverything(task);
    }

    EngineOptions options_;
    curl_support::Multi multi_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable endedChanged_;
    std::condition_variable finishedChanged_;
    bool stopping_ = false;
    bool ended_ = false;
    std::map<int32_t, std::shared_ptr<Task>> tasks_;
    std::vector<std::shared_ptr<Task>> arrived_;
    std::vector<std::shared_ptr<Task>> stops_;
};

DownloadEngine::DownloadEngine(EngineOptions options) : impl_(std::make_shared<Impl>(options)) {
    impl_->start(impl_);
}

DownloadEngine::~DownloadEngine() { impl_->shutDown(); }

int32_t DownloadEngine::createTask(const std::string& targetPath, const std::string& address,
                                   int32_t& taskId) {
    return impl_->createTask(targetPath, address, taskId);
}

int32_t DownloadEngine::query(int32_t taskId, TaskInfo& info) const {
    return impl_->query(taskId, info);
}

int32_t DownloadEngine::storedPath(int32_t taskId, std::string& path) const {
    return impl_->storedPath(taskId, path);
}

void DownloadEngine::stop(int32_t taskId) { impl_->stop(taskId); }

}  // namespace engine
