// A process of its own that fetches one address into a target with the
// engine and prints where the file was stored, so that tests can race two
// processes: fetch_helper TARGET ADDRESS. Exit 0 on completion.
#include "engine/engine.h"
#include "engine/xldownload.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    engine::DownloadEngine e;
    int32_t id = 0;
    if (e.createTask(argv[1], argv[2], id) != xlSuccess) return 3;
    engine::TaskInfo info{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (e.query(id, info) == xlSuccess && info.status != xlTaskComplete &&
           info.status != xlTaskFailed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::string stored;
    if (info.status != xlTaskComplete || e.storedPath(id, stored) != xlSuccess) return 1;
    std::printf("%s\n", stored.c_str());
    return 0;
}
