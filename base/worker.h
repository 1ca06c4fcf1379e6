// A thread owned by one object: started with a stop token and a name that
// debuggers and `top -H` show, stopped and joined when its owner ends. It is
// never detached, so nothing it touches can be gone while it runs.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace base {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    Worker(Worker&&) noexcept = default;
    // Stops and joins what this worker ran before taking the other's thread.
    Worker& operator=(Worker&& other) noexcept;
    // Asks the thread to stop and waits for it: an owner never ends on its
    // own worker's thread.
    ~Worker();

    // Runs `work` on a new thread named `name` (the kernel keeps its first 15
    // bytes). A thread this worker ran before is stopped and joined first.
    // False when the system has no thread to give; nothing runs then.
    [[nodiscard]] bool start(std::string name, std::function<void(std::stop_token)> work);

    // Asks the thread to stop; its work sees it through its token.
    void requestStop() noexcept;
    // Asks the thread to stop and waits for it to end. Never called from the
    // thread itself, nor while another thread starts this worker.
    void join() noexcept;

    [[nodiscard]] bool started() const noexcept { return thread_.joinable(); }
    [[nodiscard]] std::stop_token stopToken() const noexcept { return thread_.get_stop_token(); }

private:
    std::jthread thread_;
};

// Names the calling thread for debuggers (its first 15 bytes).
void nameThisThread(const std::string& name) noexcept;

// What tells one running thread from another (`std::this_thread::get_id()`),
// for code that checks which thread it is on.
using ThreadId = std::thread::id;

}  // namespace base
