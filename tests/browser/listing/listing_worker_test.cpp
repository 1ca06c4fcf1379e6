// The listing worker with a fake window: the order of its steps, the cache
// file, and its failures.
#include "browser/listing/listing_worker.h"
#include "catalogue.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

using listing::Text;
using namespace platform::literals;
namespace fs = std::filesystem;

// Records every call as a line, and keeps the cells it was given.
class FakeWindow final : public listing::ListingWindow, public listing::SongList {
public:
    std::vector<std::string> calls;
    std::map<std::pair<int, int>, Text> cells;
    int rows = 0;
    Text keywordValue;

    listing::SongList& songList() override { return *this; }
    void showLoadingNotice(bool shown) override { calls.push_back(shown ? "notice+" : "notice-"); }
    void setBusy(bool busy) override { calls.push_back(busy ? "busy+" : "busy-"); }
    Text keyword() override {
        calls.push_back("keyword");
        return keywordValue;
    }
    void showError(const Text& text, const Text& caption) override {
        calls.push_back("error:" + caption.bytes() + text.bytes());
    }
    void refresh() override { calls.push_back("refresh"); }
    void appendRow() override {
        ++rows;
        calls.push_back("append");
    }
    void setCell(int row, int column, const Text& text) override {
        calls.push_back("cell" + std::to_string(row) + "," + std::to_string(column));
        if (row >= 1 && row <= rows) cells[{row, column}] = text;
    }
};

class ListingWorker : public ::testing::Test {
protected:
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server{
        [this](httplib::Server& s) { demo::addRoutes(s, catalogue); }};
    listing::ListingSession session;
    const fs::path folder =
        fs::temp_directory_path() / ("quorvel-listing-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::create_directories(folder / "data");
        session.cacheFile = folder / "data" / "cache.html";
        session.setListingUrls(Text::fromGbkBytes(server.host()));
        session.currentPage = 1;
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(ListingWorker, FetchesCachesAndFillsInItsOrder) {
    FakeWindow window;
    session.currentPage = 2;
    listing::categoryWorker(session, window, "22_");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/home/detail_22_2_30.html");

    std::vector<std::string> expected = {"notice+", "busy+"};
    for (int row = 1; row <= 30; ++row) {
        expected.insert(expected.end(), {"refresh", "append"});
        for (int column : {1, 2, 3, 4, 5})
            expected.push_back("cell" + std::to_string(row) + "," + std::to_string(column));
    }
    expected.insert(expected.end(), {"notice-", "busy-"});
    EXPECT_EQ(window.calls, expected);

    const auto& songs = catalogue.category("22");
    EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), songs[30].id);
    EXPECT_EQ(window.cells[std::make_pair(30, 3)].bytes(), songs[59].duration);
    EXPECT_EQ(platform::readFile(session.cacheFile),
              catalogue.listingPage(demo::categoryTitle("22"), songs, 2));
}

TEST_F(ListingWorker, SearchReadsThePageThenTheKeyword) {
    FakeWindow window;
    window.keywordValue = "铃声"_gbk;
    listing::searchWorker(session, window);
    ASSERT_EQ(server.requests().size(), 1u);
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
    session.setListingUrls("127.0.0.1:1");
    listing::categoryWorker(session, window, "0_");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"notice+", "busy+", "notice-", "busy-"}));
    EXPECT_EQ(platform::readFile(session.cacheFile), "");
}

TEST_F(ListingWorker, ACacheFileHeldElsewhereListsWhatItHolds) {
    const std::string old = catalogue.listingPage("old", catalogue.category("7"), 1);
    ASSERT_TRUE(platform::writeFile(session.cacheFile, old));
    // Another holder of the file: the worker's write fails and it goes on.
    const int fd = ::open(session.cacheFile.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FakeWindow window;
    listing::categoryWorker(session, window, "0_");
    ::close(fd);
    EXPECT_EQ(window.rows, 30);
    EXPECT_EQ(window.cells[std::make_pair(1, 5)].bytes(), catalogue.category("7")[0].id);
}

TEST(ParseAndFillList, APatternThatCannotBeCompiledShowsTheMessageAndLeavesTheList) {
    FakeWindow window;
    EXPECT_EQ(listing::fillListWithPattern("(broken", "(broken page", window), 0);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{
                  "error:" + ("信息：正则创建失败，请检查正则表达式语句是否有误！"_gbk).bytes()}));
}

}  // namespace
