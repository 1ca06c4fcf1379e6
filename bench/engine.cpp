// One 500 MB file over loopback from nginx: the download engine beside the
// curl command, alternating in one run; then the Download program's peak
// resident size while it fetches the same file.
#include "engine/xldownload.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
extern char** environ;

namespace {

constexpr uint64_t kFileBytes = 500ull << 20;
const fs::path work =
    fs::temp_directory_path() / ("quorvel-bench-engine-" + std::to_string(::getpid()));
int port = 0;

int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

bool accepts(int p) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(p));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

std::string url() { return "http://127.0.0.1:" + std::to_string(port) + "/big.bin"; }

void report(benchmark::State& state, double seconds, uint64_t bytes) {
    state.SetIterationTime(seconds);
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1048576.0, benchmark::Counter::kIsRate);
    if (bytes != kFileBytes) state.SkipWithError("incomplete download");
}

void ourEngine(benchmark::State& state) {
    static void* library = ::dlopen(XLDOWNLOAD_LIBRARY, RTLD_NOW);
    auto init =
        reinterpret_cast<decltype(&XLInitDownloadEngine)>(::dlsym(library, "XLInitDownloadEngine"));
    auto download =
        reinterpret_cast<decltype(&XLURLDownloadToFile)>(::dlsym(library, "XLURLDownloadToFile"));
    auto query = reinterpret_cast<decltype(&XLQueryTaskInfo)>(::dlsym(library, "XLQueryTaskInfo"));
    auto uninit = reinterpret_cast<decltype(&XLUninitDownloadEngine)>(
        ::dlsym(library, "XLUninitDownloadEngine"));
    (void)init();
    const std::string target = (work / "engine.bin").string();
    const std::u16string wideTarget(target.begin(), target.end());
    const std::string address = url();
    const std::u16string wideAddress(address.begin(), address.end());
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        int32_t id = 0, status = 0;
        uint64_t total = 0, received = 0;
        if (download(wideTarget.c_str(), wideAddress.c_str(), nullptr, &id) != 0) break;
        // The downloader's own rhythm would add up to 500 ms; poll finely here.
        while (query(id, &status, &total, &received) == 0 && status != xlTaskComplete &&
               status != xlTaskFailed)
            std::this_thread::sleep_for(1ms);
        report(state,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               status == xlTaskComplete ? fs::file_size(target) : 0);
    }
    uninit();
}

void curlCommand(benchmark::State& state) {
    const std::string target = (work / "curl.bin").string();
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = spawn({"curl", "-s", "-o", target, url()});
        int status = 0;
        ::waitpid(pid, &status, 0);
        report(state,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               fs::exists(target) ? fs::file_size(target) : 0);
    }
}

// The Download program's peak resident size (VmHWM) while it fetches the file.
void downloadProgramMemory() {
    const fs::path folder = work / "program";
    fs::create_directories(folder / "data");
    for (const char* name : {"Download", "libXLDownload.so"})
        fs::copy_file(fs::path(PROGRAM_FOLDER) / name, folder / name);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t pid = spawn({(folder / "Download").string(), "big.bin", url()});
    const fs::path target = folder / "铃声下载目录" / "big.bin";
    long peakKiB = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
        if (fs::exists(target) && fs::file_size(target) == kFileBytes) break;
        std::this_thread::sleep_for(100ms);
    }
    const bool complete = fs::exists(target) && fs::file_size(target) == kFileBytes;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::printf("Download, %s 500 MB: peak resident size %.1f MiB\n",
                complete ? "complete," : "INCOMPLETE,", peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    fs::remove_all(work);
    fs::create_directories(work / "www");
    fs::create_directories(work / "nginx" / "logs");
    {
        std::ofstream big(work / "www" / "big.bin", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kFileBytes - 1));
        big.put('\0');
    }
    port = freePort();
    std::ofstream(work / "nginx" / "nginx.conf")
        << "worker_processes 1;\nerror_log " << (work / "nginx" / "error.log").string() << ";\npid "
        << (work / "nginx" / "nginx.pid").string()
        << ";\nevents { worker_connections 64; }\nhttp {\n access_log off;\n sendfile on;\n"
        << " client_body_temp_path " << (work / "nginx").string() << ";\n"
        << " server {\n  listen 127.0.0.1:" << port << ";\n  root " << (work / "www").string()
        << ";\n }\n}\n";
    const pid_t nginx = spawn({"nginx", "-p", (work / "nginx").string(), "-c",
                               (work / "nginx" / "nginx.conf").string(), "-g", "daemon off;"});
    for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(25ms);
    if (nginx < 0 || !accepts(port)) {
        std::fprintf(stderr, "bench_engine: nginx did not start (scripts/bench installs it)\n");
        return 1;
    }

    // Alternating, so that both meet the same machine.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("engine_500MB", ourEngine)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("curl_500MB", curlCommand)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    downloadProgramMemory();

    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    fs::remove_all(work);
    return 0;
}
