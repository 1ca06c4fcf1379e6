#include "engine/engine.h"

#include "engine/task.h"
#include "engine/xldownload.h"

#include "curl_support/curl_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Creates the directory and every missing one above it.
bool makeDirectories(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    return fs::is_directory(directory, error);
}

bool isHttp(const std::string& address) { return lower(address.substr(0, 4)) == "http"; }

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
        thread_ = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_.get());
        thread_.join();
        for (auto& [id, task] : tasks_) finish(*task, xlTaskFailed);
    }

    int32_t createTask(const std::string& targetPath, const std::string& address, int32_t& taskId) {
        if (!isSupportedAddress(address)) return xlUnsupportedProtocol;
        const fs::path target(targetPath);
        const std::string name = target.filename();
        std::error_code error;
        if (name.empty() || name == "." || name == ".." || fs::is_directory(target, error))
            return xlNoFileName;
        const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
        if (!makeDirectories(directory)) return xlCannotCreateDirectory;

        std::lock_guard lock(mutex_);
        const auto running = std::count_if(tasks_.begin(), tasks_.end(), [](const auto& entry) {
            return !entry.second->finished;
        });
        if (static_cast<size_t>(running) >= options_.maxTasks) return xlTooManyTasks;

        auto task = std::make_shared<Task>();
        std::string pattern = (directory / ("." + name + ".xltd.XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        task->fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (task->fd < 0)
            return errno == ENAMETOOLONG ? xlInvalidFileName : xlCannotCreateDirectory;
        (void)::fchmod(task->fd, 0644);
        task->temporaryPath = buffer.data();
        task->targetPath = targetPath;
        task->address = address;
        task->id = nextId_++;
        tasks_[task->id] = task;
        pendingStarts_.push_back(task);
        taskId = task->id;
        curl_multi_wakeup(multi_.get());
        return xlSuccess;
    }

    int32_t query(int32_t taskId, TaskInfo& info) const {
        std::lock_guard lock(mutex_);
        const auto it = tasks_.find(taskId);
        if (it == tasks_.end()) return xlNoSuchTask;
        const Task& task = *it->second;
        info = {task.status.load(), task.totalSize.load(), task.receivedSize.load()};
        return xlSuccess;
    }

    void stop(int32_t taskId) {
        std::lock_guard lock(mutex_);
        if (tasks_.count(taskId) == 0) return;
        pendingStops_.push_back(taskId);
        curl_multi_wakeup(multi_.get());
    }

private:
    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Task>> starts;
            std::vector<int32_t> stops;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                starts.swap(pendingStarts_);
                stops.swap(pendingStops_);
            }
            for (auto& task : starts) start(*task);
            for (int32_t id : stops) {
                std::shared_ptr<Task> task;
                {
                    std::lock_guard lock(mutex_);
                    auto it = tasks_.find(id);
                    if (it != tasks_.end()) task = it->second;
                }
                if (task && !task->finished) finish(*task, xlTaskFailed);
            }
            int running = 0;
            curl_multi_perform(multi_.get(), &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Connection* connection = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
                if (connection) done(*connection, message->data.result);
            }
            curl_multi_poll(multi_.get(), nullptr, 0, 500, nullptr);
        }
    }

    void start(Task& task) {
        auto connection = std::make_unique<Connection>();
        connection->task = &task;
        CURL* easy = curl_easy_init();
        connection->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, task.address.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, connection.get());
        curl_support::applyTransferOptions(easy, options_.transfer, "http,https,ftp");
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "XLDownload/1.0");
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection.get());
        curl_multi_add_handle(multi_.get(), easy);
        task.connections.push_back(std::move(connection));
    }

    static void noteTotalSize(Connection& connection) {
        curl_off_t length = -1;
        curl_easy_getinfo(connection.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) connection.task->totalSize = static_cast<uint64_t>(length);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto& connection = *static_cast<Connection*>(user);
        Task& task = *connection.task;
        int32_t waiting = 1;
        task.status.compare_exchange_strong(waiting, xlTaskConnected);
        const size_t n = size * count;
        // The end of a header block: the size of the final response is known.
        if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) noteTotalSize(connection);
        return n;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto& connection = *static_cast<Connection*>(user);
        Task& task = *connection.task;
        const size_t n = size * count;
        if (task.status != xlTaskDownloading) {
            noteTotalSize(connection);
            task.status = xlTaskDownloading;
        }
        size_t done = 0;
        while (done < n) {
            const ssize_t w =
                ::pwrite(task.fd, data + done, n - done,
                         static_cast<off_t>(connection.offset + connection.written + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                connection.failedWrite = true;
                return 0;  // ends the transfer as failed
            }
            done += static_cast<size_t>(w);
        }
        connection.written += n;
        task.receivedSize += n;
        return n;
    }

    void done(Connection& connection, CURLcode result) {
        Task& task = *connection.task;
        bool complete = result == CURLE_OK && !connection.failedWrite;
        if (complete && isHttp(task.address)) {
            long code = 0;
            curl_easy_getinfo(connection.easy, CURLINFO_RESPONSE_CODE, &code);
            complete = code >= 200 && code < 300;
        }
        if (complete) {
            curl_off_t length = -1;
            curl_easy_getinfo(connection.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // As many bytes as announced, when announced.
            if (length >= 0 && static_cast<uint64_t>(length) != task.receivedSize) complete = false;
        }
        finish(task, complete ? xlTaskComplete : xlTaskFailed);
    }

    // Ends a task: a complete one's file takes the target name, any other's
    // temporary file goes, and an older file of the target name stays.
    void finish(Task& task, int32_t status) {
        if (task.finished) return;
        for (auto& connection : task.connections) {
            curl_multi_remove_handle(multi_.get(), connection->easy);
            curl_easy_cleanup(connection->easy);
            connection->easy = nullptr;
        }
        task.connections.clear();
        bool renamed = false;
        if (status == xlTaskComplete) {
            // The whole body is in the temporary file: it takes the name in one step.
            renamed = ::rename(task.temporaryPath.c_str(), task.targetPath.c_str()) == 0;
            if (renamed && task.totalSize == 0) task.totalSize = task.receivedSize.load();
        }
        ::close(task.fd);
        task.fd = -1;
        if (!renamed) ::unlink(task.temporaryPath.c_str());
        task.status = renamed ? xlTaskComplete : xlTaskFailed;
        std::lock_guard lock(mutex_);
        task.finished = true;
    }

    EngineOptions options_;
    curl_support::Multi multi_;
    std::thread thread_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    int32_t nextId_ = 1;
    std::map<int32_t, std::shared_ptr<Task>> tasks_;
    std::vector<std::shared_ptr<Task>> pendingStarts_;
    std::vector<int32_t> pendingStops_;
};

DownloadEngine::DownloadEngine(EngineOptions options) : impl_(std::make_unique<Impl>(options)) {}
DownloadEngine::~DownloadEngine() = default;

int32_t DownloadEngine::createTask(const std::string& targetPath, const std::string& address,
                                   int32_t& taskId) {
    return impl_->createTask(targetPath, address, taskId);
}

int32_t DownloadEngine::query(int32_t taskId, TaskInfo& info) const {
    return impl_->query(taskId, info);
}

void DownloadEngine::stop(int32_t taskId) { impl_->stop(taskId); }

}  // namespace engine
