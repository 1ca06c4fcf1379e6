// The engine's interface and its thread's loop: tasks arrive and are
// stopped through the engine's lock; the thread runs libcurl's multi handle
// and gives each task its turn of the scheduler.
#include "engine/engine.h"

#include "engine/scheduler.h"
#include "engine/task.h"
#include "engine/xldownload.h"
#include "storing/no_replace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool isWellFormedAddress(const std::string& address) {
    // A space or a control byte would be sent as it is, or split the request.
    if (std::any_of(address.begin(), address.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f;
        }))
        return false;
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    char* host = nullptr;
    const bool parsed = curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
                        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                        host != nullptr && *host != '\0';
    curl_free(host);
    curl_url_cleanup(url);
    return parsed;
}

std::string escapedLine(std::string_view line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
    return out;
}

bool isSupportedAddress(const std::string& address) {
    const auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = lower(address.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

class DownloadEngine::Impl {
public:
    explicit Impl(EngineOptions options) : options_(std::move(options)) {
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
        // Refused at once: such an address would only fail, retry after retry.
        if (!isWellFormedAddress(address)) return xlInvalidArgument;
        const fs::path target(targetPath);
        const std::string name = target.filename();
        std::error_code error;
        if (name.empty() || name == "." || name == ".." || fs::is_directory(target, error))
            return xlNoFileName;
        if (name.size() > storing::kNameMax) return xlInvalidFileName;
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
        const int32_t opened = task->files.open(directory, name);
        if (opened != xlSuccess) return opened;
        task->target = target;
        task->address = address;
        task->ftp = isFtp(address);
        task->limit = ConnectionLimit(task->ftp ? 1 : options_.connectionsPerTask);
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
        info = {reportedStatus(task->state), total == kUnknown ? 0 : total, task->received};
        return xlSuccess;
    }

    int32_t storedPath(int32_t taskId, std::string& path) const {
        const std::shared_ptr<Task> task = find(taskId);
        if (!task) return xlNoSuchTask;
        if (task->state != TaskState::complete) return xlInvalidArgument;
        path = task->storedPath;
        return xlSuccess;
    }

    void stop(int32_t taskId) {
        const std::shared_ptr<Task> task = find(taskId);
        if (!task) return;
        {
            // From here on the task writes nothing, and its state is final.
            std::lock_guard lock(task->writing);
            if (isFinal(task->state)) return;
            task->writesClosed = true;
            task->moveTo(TaskState::failed);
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
    std::shared_ptr<Task> find(int32_t taskId) const {
        std::lock_guard lock(mutex_);
        const auto it = tasks_.find(taskId);
        return it == tasks_.end() ? nullptr : it->second;
    }

    // The engine's thread.
    void run() {
        Scheduler scheduler(options_, multi_.get(), [this](Task& task) {
            std::lock_guard lock(mutex_);
            task.finished = true;
            finishedChanged_.notify_all();
        });
        // The tasks this thread has taken up and not yet finished.
        std::vector<std::shared_ptr<Task>> running;
        for (;;) {
            std::vector<std::shared_ptr<Task>> arrived, stops;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                arrived.swap(arrived_);
                stops.swap(stops_);
            }
            for (auto& task : arrived) {
                scheduler.begin(*task);
                running.push_back(task);
            }
            for (auto& task : stops) {
                scheduler.note(*task, "stopped");
                scheduler.abandon(*task);
            }
            int active = 0;
            curl_multi_perform(multi_.get(), &active);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Connection* connection = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
                if (connection) scheduler.onDone(*connection, message->data.result);
            }
            Clock::duration nextWake = std::chrono::milliseconds(500);
            for (auto& task : running)
                if (!task->finished) nextWake = std::min(nextWake, scheduler.runTurn(*task));
            std::erase_if(running, [](const auto& task) { return task->finished; });
            const auto waitMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextWake).count();
            curl_multi_poll(multi_.get(), nullptr, 0,
                            static_cast<int>(std::max<long long>(waitMs, 1)), nullptr);
        }
        // The end: every task keeps what it has for a later one. No goodbye to
        // the servers: handles leave mid-transfer, so no FTP QUIT is sent.
        for (auto& task : running) scheduler.fail(*task, "the engine ends");
        {
            // Tasks that arrived too late to be taken up keep their files as
            // they are, for a later task.
            std::lock_guard lock(mutex_);
            for (auto& task : arrived_) {
                std::lock_guard writing(task->writing);
                task->writesClosed = true;
                task->moveTo(TaskState::failed);
                task->files.close();
                task->finished = true;
            }
            arrived_.clear();
            finishedChanged_.notify_all();
        }
        // Connections still cached close here, on this thread and outside
        // the engine's lock: an FTP server that never answers the QUIT of a
        // connection it kept holds this thread for its answer time, never
        // the caller of shutDown beyond the shutdown time.
        multi_.reset();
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

DownloadEngine::DownloadEngine(EngineOptions options)
    : impl_(std::make_shared<Impl>(std::move(options))) {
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
