// Parsing a listing page: ours (the listing pattern on the page's bytes, the
// five cells of every row decoded to GBK texts), and the way through the
// decoded text (UTF-8 to GBK, then the regex matcher, reading all seven
// groups of every match as GBK texts), beside PCRE2-JIT (in byte mode and in
// UTF mode), RE2 and std::regex finding the same matches and groups on the
// same pages.
#include "base/worker.h"
#include "browser/listing/listing_parse.h"
#include "browser/listing/listing_pattern.h"
#include "browser/listing/listing_worker.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"
#include "catalogue.h"
#include "server.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

namespace {

// Page furniture of a real site: scripts, a sidebar of hot searches, links.
std::string furniture(size_t bytes) {
    std::string out = "<div class=\"side\">\n";
    for (int i = 0; out.size() < bytes; ++i)
        out += "<li class=\"hot\"><a href=\"/search/" + std::to_string(i) +
               ".html\" title=\"热门搜索\">热门铃声搜索 " + std::to_string(i) +
               "</a><span class=\"num\">" + std::to_string(1000 + i * 7) + "</span></li>\n";
    return out + "</div>\n";
}

std::string pageOf(int songCount, size_t targetBytes) {
    demo::Catalogue catalogue;
    std::vector<demo::Song> songs;
    for (const auto& code : demo::categoryCodes())
        for (const auto& song : catalogue.category(code)) songs.push_back(song);
    songs.resize(static_cast<size_t>(songCount));
    std::string songLines;
    for (const auto& song : songs) songLines += demo::songMarkup(song) + "\n";
    std::string page = catalogue.listingPage("最热铃声", {}, 1);
    const size_t list = page.find("</ul>\n<div class=\"pager\">");
    page.insert(list, songLines);
    if (page.size() < targetBytes)
        page.insert(list + songLines.size(), furniture(targetBytes - page.size()));
    return page;
}

std::string pathologicalPage(size_t hostileBytes) {
    const std::string start =
        "<li><a onclick='jPlaySongWithRid(\"1\", \"play\")'></a>"
        "<a href=\"/r\" class=\"listTex2\">n</a><a onclick='jPlay";
    std::string hostile;
    hostile.reserve(hostileBytes + start.size());
    while (hostile.size() < hostileBytes) hostile += start;
    return "<html>\n" + hostile + "\n" + pageOf(30, 0);
}

const std::string& typicalPage() {
    static const std::string page = pageOf(30, 35 * 1024);
    return page;
}
const std::string& bigPage() {
    static const std::string page = pageOf(300, 0);
    return page;
}
const std::string& hostilePage() {
    static const std::string page = pathologicalPage(5u << 20);
    return page;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, const std::string& page, int songs, int expected,
            Clock::duration elapsed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.counters["ns_per_page_byte"] =
        std::chrono::duration<double, std::nano>(elapsed).count() /
        (static_cast<double>(state.iterations()) * static_cast<double>(page.size()));
    if (songs != expected)
        state.SkipWithError(
            ("found " + std::to_string(songs) + " songs, not " + std::to_string(expected)).c_str());
}

int parseOurs(const std::string& page) {
    const auto rows = listing::rowsOfPage(page);
    benchmark::DoNotOptimize(rows);
    return rows ? static_cast<int>(rows->size()) : -1;
}

int parseThroughText(const std::string& page) {
    listing::RegexMatcher matcher;
    if (!matcher.compile(platform::Text::fromGbkBytes(listing::listingPattern),
                         listing::utf8ToGbkText(page),
                         {.caseSensitive = true, .multiline = true, .global = true}))
        return -1;
    const int count = matcher.matchCount();
    for (int i = 1; i <= count; ++i)
        for (int g = 1; g <= 7; ++g) benchmark::DoNotOptimize(matcher.subMatchText(i, g));
    return count;
}

void ours(benchmark::State& state, const std::string& page, int expected) {
    int songs = 0;
    const auto start = Clock::now();
    for (auto _ : state) songs = parseOurs(page);
    report(state, page, songs, expected, Clock::now() - start);
}

void throughText(benchmark::State& state, const std::string& page, int expected) {
    int songs = 0;
    const auto start = Clock::now();
    for (auto _ : state) songs = parseThroughText(page);
    report(state, page, songs, expected, Clock::now() - start);
}

// The peers each take the UTF-8 page as it came and copy out all seven groups
// of every match as byte strings, the way their users call them:
// - PCRE2 compiled with JIT, in byte mode, and in UTF mode (PCRE2_UTF),
//   where the first call checks the page is UTF-8 and the later ones, over
//   the same page, pass PCRE2_NO_UTF_CHECK; its default match and depth
//   limits;
// - RE2 with its seven submatches (RE2::Match, UNANCHORED, eight pieces);
// - std::regex (ECMAScript) with std::sregex_iterator over the bytes.
void pcre2Jit(benchmark::State& state, const std::string& page, int expected, uint32_t mode) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(listing::listingPattern),
                                     PCRE2_ZERO_TERMINATED, mode, &error, &offset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    int songs = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        songs = 0;
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data());
        size_t from = 0;
        uint32_t options = 0;
        while (pcre2_match(code, subject, page.size(), from, options, data, nullptr) > 0) {
            options = mode & PCRE2_UTF ? PCRE2_NO_UTF_CHECK : 0u;
            const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
            for (int g = 1; g <= 7; ++g)
                benchmark::DoNotOptimize(page.substr(v[2 * g], v[2 * g + 1] - v[2 * g]));
            ++songs;
            from = v[1];
        }
    }
    const auto elapsed = Clock::now() - start;
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    report(state, page, songs, expected, elapsed);
}

void re2Groups(benchmark::State& state, const std::string& page, int expected) {
    const RE2 pattern(listing::listingPattern);
    int songs = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        songs = 0;
        re2::StringPiece groups[8];
        size_t from = 0;
        while (pattern.Match(page, from, page.size(), RE2::UNANCHORED, groups, 8)) {
            for (int g = 1; g <= 7; ++g) benchmark::DoNotOptimize(std::string(groups[g]));
            ++songs;
            from = static_cast<size_t>(groups[0].data() + groups[0].size() - page.data());
        }
    }
    report(state, page, songs, expected, Clock::now() - start);
}

void stdRegex(benchmark::State& state, const std::string& page, int expected) {
    const std::regex pattern(listing::listingPattern);
    int songs = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        songs = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), pattern);
             it != std::sregex_iterator(); ++it) {
            for (int g = 1; g <= 7; ++g) benchmark::DoNotOptimize((*it)[g].str());
            ++songs;
        }
    }
    report(state, page, songs, expected, Clock::now() - start);
}

void pcre2JitBytes(benchmark::State& state, const std::string& page, int expected) {
    pcre2Jit(state, page, expected, 0);
}
void pcre2JitUtf(benchmark::State& state, const std::string& page, int expected) {
    pcre2Jit(state, page, expected, PCRE2_UTF);
}

// Each page's runs side by side, so that they meet the same machine.
#define LISTING_PEERS(name, page, songs, unit)                       \
    BENCHMARK_CAPTURE(ours, name, page, songs)->Unit(unit);          \
    BENCHMARK_CAPTURE(throughText, name, page, songs)->Unit(unit);   \
    BENCHMARK_CAPTURE(pcre2JitBytes, name, page, songs)->Unit(unit); \
    BENCHMARK_CAPTURE(pcre2JitUtf, name, page, songs)->Unit(unit);   \
    BENCHMARK_CAPTURE(re2Groups, name, page, songs)->Unit(unit)
LISTING_PEERS(typical_30_songs, typicalPage(), 30, benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stdRegex, typical_30_songs, typicalPage(), 30)->Unit(benchmark::kMicrosecond);
LISTING_PEERS(big_300_songs, bigPage(), 300, benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stdRegex, big_300_songs, bigPage(), 300)->Unit(benchmark::kMicrosecond);
LISTING_PEERS(pathological_5MB, hostilePage(), 30, benchmark::kMillisecond);

// The process's resident size now and at its peak, in KiB.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// A window that only counts the rows of the current listing; safe from any
// thread, and what is posted to it runs at once on the job's thread.
class CountingWindow final : public listing::ListingWindow {
public:
    std::atomic<int> rows{0};
    class List final : public listing::SongList {
    public:
        List(CountingWindow& window, const listing::ListingSession& session, uint64_t generation)
            : window_(window), session_(session), generation_(generation) {}
        void refresh() override {}
        void appendRow() override {
            if (session_.generation.load() == generation_) ++window_.rows;
        }
        void setCell(int, int, const listing::Text&) override {}
        void showOutcome(listing::ListingOutcome) override {}

    private:
        CountingWindow& window_;
        const listing::ListingSession& session_;
        const uint64_t generation_;
    };
    std::unique_ptr<listing::SongList> songList(const listing::ListingSession& session,
                                                uint64_t generation) override {
        return std::make_unique<List>(*this, session, generation);
    }
    void showLoadingNotice(bool) override {}
    void setBusy(bool) override {}
    listing::Text keyword() override { return {}; }
    void showError(const listing::Text&, const listing::Text&) override {}
    void setPreviousPageEnabled(bool) override {}
    void setNextPageEnabled(bool) override {}
    void clearSongList() override {}
    void post(std::function<void()> call) override { call(); }
    void pauseThen(int, std::function<void()> then) override { then(); }
    void askForKeyword() override {}
};

// A click on 最新铃声 behind a click on a category whose server takes 3 s to
// answer: from the later click to its 30 rows, beside the same listing alone.
void laterClickBehindASlowCategory() {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    demo::Catalogue catalogue;
    std::mutex mutex;
    std::condition_variable letGo;
    bool released = false;
    httplib::Server server;
    server.Get("/home/detail_1_1_30.html", [&](const httplib::Request&, httplib::Response& r) {
        std::unique_lock lock(mutex);
        letGo.wait_for(lock, 3s, [&] { return released; });
        r.set_content("", "text/html");
    });
    demo::addRoutes(server, catalogue);
    const int port = server.bind_to_any_port("127.0.0.1");
    base::Worker listener;
    if (!listener.start("catalogue", [&](std::stop_token) { server.listen_after_bind(); })) {
        std::printf("a click behind a slow category: no thread for the catalogue's server\n");
        return;
    }
    while (!server.is_running()) std::this_thread::sleep_for(1ms);

    const fs::path folder =
        fs::temp_directory_path() / ("quorvel-bench-listing-" + std::to_string(::getpid()));
    fs::create_directories(folder / "data");
    listing::ListingSession session;
    session.cacheFile = folder / "data" / "cache.html";
    session.setListingUrls(platform::Text::fromGbkBytes("127.0.0.1:" + std::to_string(port)));
    session.currentPage = 1;
    CountingWindow window;
    auto listed = [&](int source) {
        const auto clicked = Clock::now();
        listing::supersedeListings(session, window);
        window.rows = 0;
        listing::startListingWorker(session, window, source);
        while (session.workersRunning != 0) std::this_thread::sleep_for(100us);
        return std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    };
    (void)listed(1);  // the first listing of the process compiles the pattern
    const double alone = listed(1);
    listing::supersedeListings(session, window);
    listing::startListingWorker(session, window, 2);
    std::this_thread::sleep_for(200ms);  // its request is with the slow server
    const double behind = listed(1);
    std::printf(
        "a click on 最新铃声 behind a 3-s category: its %d rows %.1f ms after the click; the "
        "same listing alone %.1f ms (target: within its own fetch + 100 ms)\n",
        window.rows.load(), behind, alone);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    letGo.notify_all();
    server.stop();
    listener.join();
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    laterClickBehindASlowCategory();
    // Memory of one parse of the pathological page: the peak is reset to the
    // resident size first, so that building the page does not count.
    const std::string& page = hostilePage();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS:");
    const int songs = parseOurs(page);
    const long peak = statusKiB("VmHWM:");
    std::printf(
        "parse of the %zu-byte pathological page: %d songs, peak resident growth %.1f MiB "
        "(%.1f times the page; target: under 3)\n",
        page.size(), songs, (peak - before) / 1024.0,
        (peak - before) * 1024.0 / static_cast<double>(page.size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
