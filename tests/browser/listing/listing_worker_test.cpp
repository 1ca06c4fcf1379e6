// The listing worker with a fake window: the order of its steps, the cache
// file, and its failures. Narrow literals are GBK.
#include "browser/listing/listing_state.h"
#include "browser/listing/listing_worker.h"
#include "catalogue.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "server.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>

namespace {

// Records every call as a line, and keeps the cells it was given.
class FakeWindow final : public listing::ListingWindow, public listing::SongList {
public:
    std::vector<std::string> calls;
    std::map<std::pair<int, int>, platform::Text> cells;
    int rows = 0;
    platform::Text keywordValue;

    listing::SongList& songList() override { return *this; }
    void showLoadingNotice(bool shown) override { calls.push_back(shown ? "notice+" : "notice-"); }
    void setBusy(bool busy) override { calls.push_back(busy ? "busy+" : "busy-"); }
    platform::Text keyword() override {
        calls.push_back("keyword");
        return keywordValue;
    }
    void showError(const platform::Text& text, const platform::Text& caption) override {
        calls.push_back("error:" + caption + text);
    }
    void refresh() override { calls.push_back("refresh"); }
    void appendRow() override {
        ++rows;
        calls.push_back("append");
    }
    void setCell(int row, int column, const platform::Text& text) override {
        calls.push_back("cell" + std::to_string(row) + "," + std::to_string(column));
        if (row >= 1 && row <= rows) cells[{row, column}] = text;
    }
};

class ListingWorker : public ::testing::Test {
protected:
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server{[this](httplib::Server& s) { demo::addRoutes(s, catalogue); }};

    void SetUp() override {
        (void)platform::createDirectory(platform::programDir() + "/data");
        listing::setListingUrls(server.host());
        listing::currentPage = 1;
    }
};

TEST_F(ListingWorker, FetchesCachesAndFillsInItsOrder) {
    FakeWindow window;
    listing::currentPage = 2;
    listing::categoryWorker(window, "22_");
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
    EXPECT_EQ(window.cells[std::make_pair(1, 5)], songs[30].id);
    EXPECT_EQ(window.cells[std::make_pair(30, 3)], songs[59].duration);
    EXPECT_EQ(platform::readFile(listing::cacheFilePath()),
              catalogue.listingPage(demo::categoryTitle("22"), songs, 2));
}

TEST_F(ListingWorker, SearchReadsThePageThenTheKeyword) {
    FakeWindow window;
    window.keywordValue = "铃声";
    listing::searchWorker(window);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/home/detail_0_1_30.html?search=%E9%93%83%E5%A3%B0");
    EXPECT_EQ(window.calls.front(), "keyword");
    EXPECT_EQ(listing::searchPageUrl(2, ""), "http://" + server.host() + "/home/detail_0_2_30.html?search=");
    EXPECT_EQ(listing::categoryPageUrl("6_", 12), "http://" + server.host() + "/home/detail_6_12_30.html");
}

TEST_F(ListingWorker, AnUnreachableSiteLeavesAnEmptyListAndAnEmptyCache) {
    FakeWindow window;
    (void)platform::writeFile(listing::cacheFilePath(), "old page");
    listing::setListingUrls("127.0.0.1:1");
    listing::categoryWorker(window, "0_");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"notice+", "busy+", "notice-", "busy-"}));
    EXPECT_EQ(platform::readFile(listing::cacheFilePath()), "");
}

TEST_F(ListingWorker, ACacheFileHeldElsewhereListsWhatItHolds) {
    const std::string old = catalogue.listingPage("old", catalogue.category("7"), 1);
    ASSERT_TRUE(platform::writeFile(listing::cacheFilePath(), old));
    // Another holder of the file: the worker's write fails and it goes on.
    const int fd = ::open(platform::systemPath(listing::cacheFilePath()).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FakeWindow window;
    listing::categoryWorker(window, "0_");
    ::close(fd);
    EXPECT_EQ(window.rows, 30);
    EXPECT_EQ(window.cells[std::make_pair(1, 5)], catalogue.category("7")[0].id);
}

TEST(ParseAndFillList, APatternThatCannotBeCompiledShowsTheMessageAndLeavesTheList) {
    FakeWindow window;
    EXPECT_EQ(listing::fillListWithPattern("(broken", "(broken page", window), 0);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"error:信息：正则创建失败，请检查正则表达式语句是否有误！"}));
}

}  // namespace
