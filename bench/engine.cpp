// The download engine beside its peers, alternating in one run, over
// loopback from nginx:
// - a 40 MB file that nginx sends at 2 MB/s a connection (limit_rate 2m),
//   beside aria2c -x8 -s8 -k1M;
// - a 500 MB file unthrottled, beside the curl command;
// - the 500 MB again, the engine with and without the comparing of the
//   bytes where shares meet, for the cost of that check;
// then the Download program's peak resident size while it fetches the 500 MB.
#include "engine/engine.h"
#include "engine/xldownload.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
extern char** environ;

namespace {

constexpr uint64_t kFileBytes = 500ull << 20;
constexpr uint64_t kThrottledBytes = 40ull << 20;
// The process id keeps runs at the same time apart; the web root, nginx's files and all downloads
// lie below this folder.
const fs::path work =
    fs::temp_directory_path() / ("quorvel-bench-engine-" + std::to_string(::getpid()));
int port = 0;

// The port left at zero in the bind lets the kernel choose a free one, which getsockname then
// reads back. The socket is closed again so that nginx can bind the same port.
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

// A probe that connects and hangs up at once. Each call opens a new socket, because one whose
// connect has failed is not to be relied on for another try.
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

// Returns without waiting, -1 when the program cannot be started; the caller reaps the child. The
// child keeps this process's standard output and error, and its environment as it is at the call.
pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

std::string url(const char* path = "/big.bin") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Each run's seconds, by benchmark, for the summary.
std::map<std::string, std::vector<double>> seconds;

// The benchmarks use manual time, so the seconds set here are what the library reports and what it
// divides the rate by: 40 MB in 2 s shows 20 MB/s. The same seconds are kept under `key` for
// main's medians, so a key here must match the one main looks up.
void report(benchmark::State& state, const char* key, double took, uint64_t bytes,
            uint64_t expected) {
    state.SetIterationTime(took);
    seconds[key].push_back(took);
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1048576.0, benchmark::Counter::kIsRate);
    if (bytes != expected) state.SkipWithError("incomplete download");
}

void ourEngine(benchmark::State& state, const char* key, const char* path, uint64_t expected) {
    // Loaded on the first call and shared by all later rounds, so loading is never part of a
    // measured time. The casts below take their types from the declarations in the header, and so
    // follow it when a signature changes.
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
    // Widens byte by byte, one UTF-16 unit for each, which is right for ASCII paths and addresses
    // only.
    const std::u16string wideTarget(target.begin(), target.end());
    const std::string address = url(path);
    const std::u16string wideAddress(address.begin(), address.end());
    for (auto _ : state) {
        // Without this the size read after the run could be that of an earlier round's file. It
        // happens before the clock starts.
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        int32_t id = 0, status = 0;
        uint64_t total = 0, received = 0;
        if (download(wideTarget.c_str(), wideAddress.c_str(), nullptr, &id) != 0) break;
        // The downloader's own rhythm would add up to 500 ms; poll finely here.
        while (query(id, &status, &total, &received) == 0 && status != xlTaskComplete &&
               status != xlTaskFailed)
            std::this_thread::sleep_for(1ms);
        // Only a completed task has its file measured; any other end passes 0 bytes, which report
        // marks as incomplete.
        report(state, key,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               status == xlTaskComplete ? fs::file_size(target) : 0, expected);
    }
    // Matches the init above, so each benchmark run starts and ends the engine anew, outside the
    // measured time.
    uninit();
}

// Further connections opened in the runs with seams, by the engine's log.
std::atomic<int> splits{0};
// Counts calls of the benchmark function; as each is registered for one iteration, that is also
// the number of downloads by which main divides the splits.
int seamRuns = 0;

// The engine as a library, with seamBytes of overlap where shares meet.
void engineWithSeams(benchmark::State& state, const char* key, uint64_t seamBytes) {
    engine::EngineOptions options;
    options.seamBytes = seamBytes;
    // Only the runs with overlap count and listen to the log, so the average of further
    // connections is taken over those alone. The count hangs on the words "splits off" in the
    // engine's log line and must follow them if they change.
    if (seamBytes > 0) {
        ++seamRuns;
        options.log = [](std::string_view line) {
            if (line.find("splits off") != std::string_view::npos) ++splits;
        };
    }
    // Built before the loop, so its construction is not measured; it lives until the function
    // returns.
    engine::DownloadEngine e(options);
    const fs::path target = work / "seams.bin";
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        int32_t id = 0;
        if (e.createTask(target.string(), url(), id) != xlSuccess) break;
        engine::TaskInfo info{};
        while (e.query(id, info) == xlSuccess && info.status != xlTaskComplete &&
               info.status != xlTaskFailed)
            std::this_thread::sleep_for(1ms);
        report(state, key,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               info.status == xlTaskComplete ? fs::file_size(target) : 0, kFileBytes);
    }
}

// A peer program that fetches into target, timed as a whole process.
void peer(benchmark::State& state, const char* key, const std::vector<std::string>& command,
          const fs::path& target, uint64_t expected) {
    // The clock runs from before the spawn until the process has ended, so a peer's startup and
    // exit are part of its time. Whether it succeeded is judged by the size of the file it left.
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = spawn(command);
        int status = 0;
        ::waitpid(pid, &status, 0);
        report(state, key,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               fs::exists(target) ? fs::file_size(target) : 0, expected);
    }
}

void curlCommand(benchmark::State& state) {
    const fs::path target = work / "curl.bin";
    peer(state, "curl", {"curl", "-s", "-o", target.string(), url()}, target, kFileBytes);
}

// -d and -o together must name the same file as `target`. With -k1M the 40 MB may be cut into the
// eight parts asked for; at 2 MB/s each they take about 2.5 s, where a single connection would
// need 20 s.
void aria2Command(benchmark::State& state) {
    const fs::path target = work / "aria2.bin";
    peer(state, "aria2c",
         {"aria2c", "-q", "-x8", "-s8", "-k1M", "--file-allocation=none", "--allow-overwrite=true",
          "--auto-file-renaming=false", "-d", work.string(), "-o", "aria2.bin",
          url("/slow/slow.bin")},
         target, kThrottledBytes);
}

// Upper middle for an even count, 0 for none. Three rounds give the second value in order, eleven
// give the sixth.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The Download program's peak resident size (VmHWM) while it fetches the file.
void downloadProgramMemory() {
    // The program runs from a folder of its own, with its library copied beside it, so its data
    // and its download land in the bench's folder and go away with it.
    const fs::path folder = work / "program";
    fs::create_directories(folder / "data");
    for (const char* name : {"Download", "libXLDownload.so"})
        fs::copy_file(fs::path(PROGRAM_FOLDER) / name, folder / name);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Must come after the setenv above: the child gets the environment as it stands now, and needs
    // no display with the offscreen platform.
    const pid_t pid = spawn({(folder / "Download").string(), "big.bin", url()});
    const fs::path target = folder / "铃声下载目录" / "big.bin";
    // The kernel keeps VmHWM as a high-water mark, so a peak between two looks is still seen at
    // the next. A line with 51200 kB gives 51200 here and is printed as 50.0 MiB.
    long peakKiB = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
        // Looked at after the status was read, so even a download that is already complete has
        // given a figure. The program is not expected to end by itself; it is killed below.
        if (fs::exists(target) && fs::file_size(target) == kFileBytes) break;
        std::this_thread::sleep_for(100ms);
    }
    // The loop ends on completion or on the deadline, so the size is checked again to tell which
    // of the two it was.
    const bool complete = fs::exists(target) && fs::file_size(target) == kFileBytes;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::printf("Download, %s 500 MB: peak resident size %.1f MiB (target: under 64 MB)\n",
                complete ? "complete," : "INCOMPLETE,", peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    fs::remove_all(work);
    fs::create_directories(work / "www");
    fs::create_directories(work / "nginx" / "logs");
    {
        // The block around the two streams closes them, and so flushes the files, before nginx can
        // serve them.
        std::ofstream big(work / "www" / "big.bin", std::ios::binary);
        // One byte short of the size, as the single byte written next completes it. The skipped
        // part reads as zeros and, on file systems with sparse files, takes hardly any disk space.
        big.seekp(static_cast<std::streamoff>(kFileBytes - 1));
        big.put('\0');
        fs::create_directories(work / "www" / "slow");
        std::ofstream slow(work / "www" / "slow" / "slow.bin", std::ios::binary);
        std::string block(1 << 20, 'q');
        for (uint64_t i = 0; i < kThrottledBytes >> 20; ++i) {
            // Gives each of the 40 blocks a first byte of its own, 0 to 39, so that they are not
            // all alike.
            block[0] = static_cast<char>(i);
            slow << block;
        }
    }
    // Set before the configuration is written and before any benchmark runs, since both the listen
    // line and url() read it.
    port = freePort();
    // The stream is a temporary, closed at the end of this statement, so the configuration is
    // whole on disk when nginx starts. nginx applies limit_rate to each connection, so a client
    // gains by opening several.
    std::ofstream(work / "nginx" / "nginx.conf")
        << "worker_processes 1;\nerror_log " << (work / "nginx" / "error.log").string() << ";\npid "
        << (work / "nginx" / "nginx.pid").string()
        << ";\nevents { worker_connections 64; }\nhttp {\n access_log off;\n sendfile on;\n"
        << " client_body_temp_path " << (work / "nginx").string() << ";\n"
        << " server {\n  listen 127.0.0.1:" << port << ";\n  root " << (work / "www").string()
        << ";\n  location /slow/ { limit_rate 2m; }\n }\n}\n";
    // With the daemon off, nginx stays our direct child, so the signal and the wait at the end
    // reach it by this pid.
    const pid_t nginx = spawn({"nginx", "-p", (work / "nginx").string(), "-c",
                               (work / "nginx" / "nginx.conf").string(), "-g", "daemon off;"});
    // Up to 200 tries 25 ms apart, about 5 s, and no longer than nginx needs.
    for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(25ms);
    if (nginx < 0 || !accepts(port)) {
        std::fprintf(stderr, "bench_engine: nginx did not start (scripts/bench installs it)\n");
        return 1;
    }

    // Alternating, so that each pair meets the same machine.
    auto once = [](const char* name, auto function) {
        // One iteration makes each registration a single download. Nothing runs yet: the library
        // runs the entries in the order registered, and it is that order which alternates the
        // peers.
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (int round = 0; round < 3; ++round) {
        once("engine_throttled_40MB", [](benchmark::State& state) {
            ourEngine(state, "engine_throttled", "/slow/slow.bin", kThrottledBytes);
        });
        once("aria2c_x8_throttled_40MB", aria2Command);
    }
    for (int round = 0; round < 3; ++round) {
        once("engine_500MB", [](benchmark::State& state) {
            ourEngine(state, "engine_500MB", "/big.bin", kFileBytes);
        });
        once("curl_500MB", curlCommand);
    }
    // The sixth of eleven values is the median, so a few outliers on either side do not move the
    // small difference sought here.
    for (int round = 0; round < 11; ++round) {
        // The 4096 stands again in the summary, as "4 KiB" and in the count of extra bytes; the
        // three must change together.
        once("engine_500MB_seams_compared",
             [](benchmark::State& state) { engineWithSeams(state, "seams", 4096); });
        once("engine_500MB_no_seams",
             [](benchmark::State& state) { engineWithSeams(state, "no_seams", 0); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a filter on the command line has no times: the lookup makes an empty
    // list and the median is 0, which is why the ratios below check their divisor.
    auto of = [](const char* key) { return median(seconds[key]); };
    const double engineSlow = of("engine_throttled"), aria2 = of("aria2c");
    const double engineBig = of("engine_500MB"), curl = of("curl");
    std::printf(
        "throttled 40 MB (2 MB/s a connection): engine %.2f s, aria2c -x8 %.2f s: %.2f of aria2c's "
        "time"
        " (target: at most 1)\n",
        engineSlow, aria2, aria2 > 0 ? engineSlow / aria2 : 0);
    // The files are equal in size, so the ratio of throughputs is the ratio of times turned over:
    // 0.5 s for the engine and 0.6 s for curl give 1000 and 833 MB/s, and 1.20.
    std::printf(
        "unthrottled 500 MB: engine %.0f MB/s, curl %.0f MB/s: %.2f of curl's throughput"
        " (target: at least 1)\n",
        engineBig > 0 ? 500 / engineBig : 0, curl > 0 ? 500 / curl : 0,
        engineBig > 0 ? curl / engineBig : 0);
    const double seams = of("seams"), noSeams = of("no_seams");
    // The cost is the relative difference of the medians: 0.505 s against 0.500 s prints +1.00 %.
    // A negative figure means the runs with the check were the faster.
    std::printf(
        "unthrottled 500 MB: %.3f s comparing 4 KiB where shares meet, %.3f s without: "
        "%+.2f %% (target: under 1 %%)\n",
        seams, noSeams, noSeams > 0 ? (seams / noSeams - 1) * 100 : 0);
    // Reckons one overlap of 4096 bytes for each further connection: 22 splits over 11 runs are
    // 2.0 a run, or 8192 extra bytes on 524,288,000, printed as 0.0016 %.
    std::printf("  %.1f further connections a run, %.4f %% more bytes fetched\n",
                seamRuns > 0 ? static_cast<double>(splits) / seamRuns : 0,
                seamRuns > 0 ? 100.0 * splits * 4096 / seamRuns / kFileBytes : 0);
    // Fetches from the same nginx, so it has to run before that is stopped.
    downloadProgramMemory();

    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    fs::remove_all(work);
    return 0;
}
