// The listing worker with a fake window: the order of its steps, the cache
// file, and its failures.
#include "browser/listing/listing_worker.h"
#include "base/worker.h"
#include "browser/listing/listing_parse.h"
#include "catalogue.h"
#include "fake_listing_window.h"
#include "held_answer.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "platform/http.h"
#include "server.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

using listing::Text;
using testsupport::FakeWindow;
using namespace platform::literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A category listing (by its code) or the search run to its end on the test
// thread, and its result shown as the UI thread shows it.
void categoryWorker(listing::ListingSession& session, FakeWindow& window, const char* code,
                    uint64_t generation) {
    // Sources count from 1 and the code table from 0, so "0_" is source 1. The code has to be one
    // of the table's, as nothing else ends the search.
    int32_t source = 1;
    while (std::string(listing::kCategoryCodes[static_cast<size_t>(source - 1)]) != code) ++source;
    const listing::ListingRequest request = listing::listingRequest(window, source, generation);
    // The steps are split as in the real program: the request is made from the window, runListing
    // gets no window at all, and applyListing does the showing, from "notice+" to "busy-". Here
    // all three run in turn on one thread, so the recorded order is the same on every run.
    listing::applyListing(session, window, listing::runListing(session, request));
}
void searchWorker(listing::ListingSession& session, FakeWindow& window, uint64_t generation) {
    // For a search the keyword is read from the window here, before the run, since runListing has
    // no window to ask.
    const listing::ListingRequest request =
        listing::listingRequest(window, listing::kSearchSource, generation);
    listing::applyListing(session, window, listing::runListing(session, request));
}

// Gives each test its own folder, local site and session. Members are destroyed in reverse order,
// so the session goes before the server, and the server before the catalogue its routes were set
// up with.
class ListingWorker : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives the server
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server{
        [this](httplib::Server& s) { demo::addRoutes(s, catalogue); }};
    listing::ListingSession session;
    const fs::path folder = temporary.path();

    void SetUp() override {
        // The cache file's folder has to exist beforehand; a later test shows that a missing one
        // is not created for it.
        fs::create_directories(folder / "data");
        session.cacheFile = folder / "data" / "cache.html";
        // Points the listing addresses at the local server; host() already includes the port.
        session.setListingUrls(Text::fromGbkBytes(server.host()));
        session.currentPage = 1;
    }
};

TEST_F(ListingWorker, FetchesCachesAndFillsInItsOrder) {
    FakeWindow window;
    // Page 2 of 30 songs a page covers indexes 30 to 59 of the category, which is why row 1 is
    // compared with songs[30] and row 30 with songs[59] below.
    session.currentPage = 2;
    categoryWorker(session, window, "22_", session.generation);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/home/detail_22_2_30.html");

    std::vector<std::string> expected = {"notice+", "busy+"};
    // The fake list takes rows one by one here, so each row shows as a refresh, an append and its
    // five cells.
    for (int row = 1; row <= 30; ++row) {
        expected.insert(expected.end(), {"refresh", "append"});
        for (int column : {1, 2, 3, 4, 5})
            expected.push_back("cell" + std::to_string(row) + "," + std::to_string(column));
    }
    expected.insert(expected.end(), {"outcome:filled", "notice-", "busy-"});
    EXPECT_EQ(window.calls, expected);

    const auto& songs = catalogue.category("22");
    EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), songs[30].id);
    EXPECT_EQ(window.cells[std::make_pair(30, 3)].bytes(), songs[59].duration);
    // The cache holds the page in the bytes the site sent, not the GBK text made for the window.
    EXPECT_EQ(platform::readFile(session.cacheFile),
              catalogue.listingPage(demo::categoryTitle("22"), songs, 2));
}

TEST_F(ListingWorker, APageIsHandedOverInOneCallWithTheSameCells) {
    FakeWindow oneByOne;
    categoryWorker(session, oneByOne, "3_", session.generation);
    FakeWindow atOnce;
    // The fake now takes the page in a single appendRows call, recorded as "rows30". Comparing its
    // cells with those of the row-by-row run shows that both ways write the same text to the same
    // places.
    atOnce.rowsAtOnce = true;
    categoryWorker(session, atOnce, "3_", session.generation);
    EXPECT_EQ(atOnce.calls, (std::vector<std::string>{"notice+", "busy+", "rows30",
                                                      "outcome:filled", "notice-", "busy-"}));
    EXPECT_EQ(atOnce.rows, 30);
    EXPECT_EQ(atOnce.cells, oneByOne.cells);
}

TEST_F(ListingWorker, TheSessionKeepsTheListedSongsBesideTheCells) {
    FakeWindow window;
    session.currentPage = 2;
    categoryWorker(session, window, "22_", session.generation);
    ASSERT_EQ(window.rows, 30);
    for (int row = 1; row <= 30; ++row) {
        const std::optional<listing::Song> song = session.songOfRow(row);
        ASSERT_TRUE(song.has_value()) << row;
        // The expected song is built from what the window was given, so a column mixed up in
        // either place shows as a difference.
        const auto cell = [&](int column) { return window.cells[{row, column}]; };
        EXPECT_EQ(*song,
                  (listing::Song{cell(listing::kNameColumn), cell(listing::kSingerColumn),
                                 cell(listing::kDurationColumn), cell(listing::kPlayCountColumn),
                                 cell(listing::kIdColumn)}));
    }
    EXPECT_EQ(session.songOfRow(1)->id.bytes(), catalogue.category("22")[30].id);
    EXPECT_FALSE(session.songOfRow(31));

    // A superseded worker keeps none of its songs.
    const uint64_t superseded = session.generation;
    // This moves the generation on, so the run below carries an outdated number. songOfRow asks
    // for the current generation's songs, and the 30 kept from before belong to the earlier one,
    // so row 1 holds none.
    listing::supersedeListings(session, window);
    categoryWorker(session, window, "3_", superseded);
    EXPECT_FALSE(session.songOfRow(1));
}

TEST_F(ListingWorker, SearchReadsThePageThenTheKeyword) {
    FakeWindow window;
    window.keywordValue = "铃声"_gbk;
    searchWorker(session, window, session.generation);
    ASSERT_EQ(server.requests().size(), 1u);
    // The keyword is GBK in the window but goes out as percent-encoded UTF-8: three bytes for each
    // of the two characters, where GBK would have two.
    EXPECT_EQ(server.requests()[0].target, "/home/detail_0_1_30.html?search=%E9%93%83%E5%A3%B0");
    EXPECT_EQ(window.calls.front(), "keyword");
    EXPECT_EQ(session.searchPageUrl(2, "").bytes(),
              "http://" + server.host() + "/home/detail_0_2_30.html?search=");
    EXPECT_EQ(session.categoryPageUrl("6_", 12).bytes(),
              "http://" + server.host() + "/home/detail_6_12_30.html");
}

TEST_F(ListingWorker, AnUnreachableSiteLeavesAnEmptyListAndAnEmptyCache) {
    FakeWindow window;
    (void)platform::writeFile(session.cacheFile, "old page");
    // Nothing is expected to listen on this port, so the connection is refused at once instead of
    // running into a timeout.
    session.setListingUrls("127.0.0.1:1");
    categoryWorker(session, window, "0_", session.generation);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"notice+", "busy+", "outcome:unreachable",
                                                      "notice-", "busy-"}));
    // The old page must not stay in the cache, where it could pass for the listing that failed.
    EXPECT_EQ(platform::readFile(session.cacheFile), "");
}

TEST_F(ListingWorker, APageOverTheSizeLimitSaysSoAndNotThatTheSiteIsUnreachable) {
    const platform::HttpLimits saved = platform::httpLimits();
    platform::HttpLimits limits = saved;
    limits.maxBodyBytes = 1000;  // a listing page is far more
    platform::setHttpLimits(limits);
    FakeWindow window;
    categoryWorker(session, window, "0_", session.generation);
    // The limits outlive this test, so they are put back before the first ASSERT, which would
    // leave the function on failure.
    platform::setHttpLimits(saved);
    ASSERT_EQ(server.requests().size(), 1u) << "the site answered";
    EXPECT_EQ(window.calls, (std::vector<std::string>{"notice+", "busy+", "outcome:pageTooLarge",
                                                      "notice-", "busy-"}));
}

TEST_F(ListingWorker, ACacheFileThatCannotBeWrittenListsThePageFetched) {
    // The old page holds category 7 while the worker asks for category 0, so the id in row 1 tells
    // whether the rows came from the fetch or from the stale file.
    const std::string old = catalogue.listingPage("old", catalogue.category("7"), 1);
    struct Case {
        const char* what;
        fs::path cacheFile;
        bool heldElsewhere;
    } const cases[] = {
        {"another holder of the file", folder / "data" / "cache.html", true},
        {"a folder that does not exist", folder / "gone" / "cache.html", false},
    };
    for (const Case& c : cases) {
        session.cacheFile = c.cacheFile;
        int fd = -1;
        if (c.heldElsewhere) {
            ASSERT_TRUE(platform::writeFile(c.cacheFile, old));
            // A flock belongs to the open file, not to the process, so this second open shuts out
            // the worker even though both run in the same process. The old page has to be written
            // before the lock is taken.
            fd = ::open(c.cacheFile.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        FakeWindow window;
        categoryWorker(session, window, "0_", session.generation);
        // Closing the descriptor also drops the lock, before the file is read back.
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(window.rows, 30) << c.what;
        EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), catalogue.category("0")[0].id)
            << c.what;
        // A held file keeps its old page untouched. For the folder that does not exist, readFile
        // gives an empty string.
        EXPECT_EQ(platform::readFile(c.cacheFile), c.heldElsewhere ? old : "") << c.what;
    }
}

TEST_F(ListingWorker, APageWithoutSongsSaysSo) {
    FakeWindow window;
    session.currentPage = 9;  // past the last page of the category
    categoryWorker(session, window, "0_", session.generation);
    EXPECT_EQ(window.rows, 0);
    // The site answered with a page that has no songs, so the outcome differs from that of a site
    // out of reach.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"notice+", "busy+", "outcome:noSongs",
                                                      "notice-", "busy-"}));
}

TEST_F(ListingWorker, AWorkerSupersededBeforeItsPageArrivesLeavesTheWindowAlone) {
    FakeWindow window;
    const uint64_t started = session.generation;
    listing::supersedeListings(session, window);  // a later click
    // Drops whatever the click itself recorded, so that an empty list afterwards speaks for the
    // worker alone.
    window.calls.clear();
    categoryWorker(session, window, "0_", started);
    EXPECT_TRUE(server.requests().empty()) << "it fetches nothing for a listing no one waits for";
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(ListingWorker, ALaterClickDoesNotWaitForTheFetchItSupersedes) {
    testsupport::HeldAnswer held;  // 最热铃声 is slow to answer
    testsupport::LoopbackServer slow{[&](httplib::Server& s) {
        // Registered ahead of the catalogue's routes because the server takes the first handler
        // that matches; only this one page is slow.
        s.Get("/home/detail_1_1_30.html",
              [&](const httplib::Request&, httplib::Response& r) { held.hold(r); });
        demo::addRoutes(s, catalogue);
    }};
    session.setListingUrls(Text::fromGbkBytes(slow.host()));
    FakeWindow window;
    listing::supersedeListings(session, window);
    listing::startListingWorker(session, window, 2);
    // The first fetch must be under way before the second click. Superseded any earlier, the first
    // worker would fetch nothing, and the two requests expected below would not both arrive.
    ASSERT_TRUE(slow.waitForRequests(1, 5s));

    listing::supersedeListings(session, window);  // then 最新铃声
    listing::startListingWorker(session, window, 1);
    // Results are shown only when this thread runs the posted calls, so the loop has to keep
    // running them. It gives up after 5000 rounds of at least 1 ms, about five seconds.
    for (int i = 0; i < 5000 && session.workersRunning != 0; ++i) {
        window.runPosted();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(session.workersRunning, 0);

    // The workers kept their order, and the second could only fetch once the
    // first had ended: the first gave its transfer up before the slow answer,
    // and the later listing was shown before it too.
    EXPECT_FALSE(held.hasAnswered()) << "the later click waited for the slow answer";
    const auto requests = slow.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/home/detail_1_1_30.html");
    EXPECT_EQ(requests[1].target, "/home/detail_0_1_30.html");
    EXPECT_EQ(window.rows, 30);
    EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), catalogue.category("0")[0].id);
    // Released only after the checks, so hasAnswered() above could not be true because of the
    // test's own doing.
    held.release();
}

TEST_F(ListingWorker, AWorkerSupersededWhileItFillsWritesNoFurtherRow) {
    FakeWindow window;
    const uint64_t started = session.generation;
    window.onRowAppended = [&](int row) {
        // The fake counts and records the row before it calls this, so rows is already 3 when the
        // generation moves on. The cells of row 3 and all later list calls are then ignored.
        if (row == 3) ++session.generation;  // the previous-page button, mid-fill
    };
    categoryWorker(session, window, "0_", started);
    EXPECT_EQ(window.rows, 3);
    EXPECT_EQ(window.calls.back(), "busy-") << "the busy state is left all the same";
    // The outcome goes through the list, which has fallen silent, while "busy-" goes to the window
    // itself and is still recorded.
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "outcome:filled"), 0);
}

TEST_F(ListingWorker, AJobTouchesNoWindowAndHandsItsResultOverOnce) {
    FakeWindow window;
    listing::supersedeListings(session, window);
    listing::startListingWorker(session, window, 4);
    // Nothing is shown until the test thread, standing for the UI thread,
    // runs what the job posted: one call.
    int posted = 0;
    // Polls until the job has posted its result, for about five seconds at the least. The count is
    // that of the first batch found, so 1 means a single call.
    for (int i = 0; i < 5000 && posted == 0; ++i) {
        posted = window.runPosted();
        if (posted == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(session.workersRunning, 0);
    // The thread may still be finishing after it has posted. Joining it first makes the next check
    // final: no second call can arrive later.
    EXPECT_TRUE(session.threads.joinFor(5s));
    EXPECT_EQ(window.runPosted(), 0);
    EXPECT_FALSE(window.calledFromAnotherThread) << "the job called the window from its thread";
    EXPECT_EQ(window.rows, 30);
    EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), catalogue.category("22")[0].id);
}

TEST_F(ListingWorker, TheErrorBoxIsShownWithTheListingLockFree) {
    FakeWindow window;
    bool lockFree = false;
    window.onError = [&] {
        // try_lock answers without waiting, and a lock gained is given back at once.
        lockFree = session.listingLock.try_lock();
        if (lockFree) session.listingLock.unlock();
    };
    // A job whose pattern could not run, its result shown on this thread.
    const listing::ListingResult result =
        listing::listingResult(session.generation, std::nullopt, false, false);
    base::Worker job;
    // The job takes the listing lock and ends before the result is applied, as a real job is done
    // with the lock by the time its result is shown.
    ASSERT_TRUE(job.start("listing-job",
                          [&](std::stop_token) { std::lock_guard hold(session.listingLock); }));
    job.join();
    listing::applyListing(session, window, result);
    EXPECT_TRUE(lockFree);
    // The loading notice and the busy state stay while the box is open.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{
                  "notice+", "busy+",
                  "error:" + ("信息：正则创建失败，请检查正则表达式语句是否有误！"_gbk).bytes(),
                  "outcome:noSongs", "notice-", "busy-"}));
}

TEST_F(ListingWorker, StoppingTheListingsEndsARunningFetchAndJoinsItsThread) {
    testsupport::HeldAnswer held;  // the page never comes
    testsupport::LoopbackServer slow{[&](httplib::Server& s) {
        s.Get("/home/detail_1_1_30.html",
              [&](const httplib::Request&, httplib::Response& r) { held.hold(r); });
    }};
    session.setListingUrls(Text::fromGbkBytes(slow.host()));
    FakeWindow window;
    listing::supersedeListings(session, window);
    listing::startListingWorker(session, window, 2);
    // Both jobs carry the current generation, so the second is not superseded; only the stop keeps
    // it from fetching once the lock is free.
    listing::startListingWorker(session, window, 2);  // waiting for the lock
    ASSERT_TRUE(slow.waitForRequests(1, 5s));
    // True means that the threads ended within the second allowed, although the page was still
    // being held back.
    EXPECT_TRUE(session.stopListings(std::chrono::seconds(1)));
    EXPECT_EQ(session.threads.running(), 0);
    EXPECT_FALSE(held.hasAnswered());
    EXPECT_EQ(slow.requests().size(), 1u) << "the waiting job fetched nothing";
    // Runs anything the stopped jobs may still have posted; it must not add a row.
    window.runPosted();
    EXPECT_EQ(window.rows, 0) << "a stopped listing shows nothing";
    held.release();
}

TEST(ParseAndFillList, APatternThatCannotBeCompiledShowsTheMessageAndLeavesTheList) {
    FakeWindow window;
    listing::ListingSession session;
    auto list = window.songList(session, session.generation);
    // The unclosed group keeps the pattern from compiling, so rowsOfPageText gives no rows at all
    // instead of an empty list, and that is what leads to the message.
    const listing::ListingResult result = listing::listingResult(
        session.generation, listing::rowsOfPageText("(broken", "(broken page"), false, false);
    // fillList is called without applyListing around it, so the error is the only call recorded:
    // no notice, no busy state and no outcome.
    EXPECT_EQ(listing::fillList(result, window, *list), 0);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{
                  "error:" + ("信息：正则创建失败，请检查正则表达式语句是否有误！"_gbk).bytes()}));
}

}  // namespace
