// The navigation with a fake window: what each click does to the session's
// page and source, what it asks of the window, and which listing it starts.
#include "browser/listing/navigation.h"
#include "browser/listing/listing_worker.h"
#include "catalogue.h"
#include "fake_listing_window.h"
#include "loopback_server.h"
#include "server.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using listing::ListingSession;
using listing::Text;
using testsupport::FakeWindow;
using namespace platform::literals;
namespace fs = std::filesystem;

// Members are built in the order they stand and destroyed in reverse: the catalogue comes before
// the server whose routes are given it, and the temporary folder before the path taken from it.
// Keep that order when adding members.
class Navigation : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives the server
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server{
        [this](httplib::Server& s) { demo::addRoutes(s, catalogue); }};
    ListingSession session;
    FakeWindow window;
    const fs::path folder = temporary.path();

    // Points the session at the loopback server, so that a listing's request can be read back
    // afterwards. No category is set here; a test that needs a source picks one itself.
    void SetUp() override {
        session.cacheFile = folder / "cache.html";
        session.setListingUrls(Text::fromGbkBytes(server.host()));
        session.currentPage = 1;
    }

    // Runs a click and waits for the listing it started, if any; the window's
    // calls up to the first of the listing's own.
    std::vector<std::string> click(const std::function<void()>& handler) {
        // Forgets the calls of an earlier click, so that a test may click twice and compare each
        // result on its own.
        window.calls.clear();
        const uint64_t before = session.generation;
        handler();
        EXPECT_EQ(session.generation, before + 1) << "a click supersedes every earlier listing";
        // Polls up to 1000 times, 10 ms apart, so about ten seconds at most. The window's posted
        // work has to be run from this thread for a listing to finish. A click that starts no
        // listing leaves the count at zero and skips the loop.
        for (int i = 0; i < 1000 && session.workersRunning != 0; ++i) {
            window.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(session.workersRunning, 0);
        // Cuts the record at the first "notice+", which belongs to the listing and not to the
        // click. Later calls stay in window.calls but are not returned.
        std::vector<std::string> own;
        for (const std::string& call : window.calls) {
            if (call == "notice+") break;
            own.push_back(call);
        }
        return own;
    }
    // Targets in the order of arrival, query included. They add up over a whole test, since
    // nothing here clears the server's record.
    std::vector<std::string> listingsAsked() {
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) targets.push_back(request.target);
        return targets;
    }
};

// Starting from page 5 of another category shows that both values are replaced. Category 3 appears
// in the address as code 99, followed by page 1.
TEST_F(Navigation, ACategoryStartsAtItsFirstPage) {
    session.currentPage = 5;
    session.currentCategory = 1;
    EXPECT_EQ(click([&] { listing::onCategoryClicked(session, window, 3); }),
              (std::vector<std::string>{"outcome:filled", "previous-", "next+", "clear",
                                        "outcome:loading"}));
    EXPECT_EQ(session.currentPage, 1);
    EXPECT_EQ(session.currentCategory, 3);
    EXPECT_EQ(listingsAsked(), (std::vector<std::string>{"/home/detail_99_1_30.html"}));
    EXPECT_EQ(window.rows, 30);
    // Rows count from 1 while the catalogue's songs count from 0, so row 1 is song 0.
    EXPECT_EQ(session.songOfRow(1)->id.bytes(), catalogue.category("99")[0].id);
}

// Category 2 has code 1 in the address, so the step from page 1 to page 2 asks for detail_1_2.
TEST_F(Navigation, TheNextPageOfTheSourceLastAskedFor) {
    session.currentPage = 1;
    session.currentCategory = 2;
    EXPECT_EQ(
        click([&] { listing::onNextPageClicked(session, window); }),
        (std::vector<std::string>{"outcome:filled", "previous+", "clear", "outcome:loading"}));
    EXPECT_EQ(session.currentPage, 2);
    EXPECT_EQ(session.currentCategory, 2);
    EXPECT_EQ(listingsAsked(), (std::vector<std::string>{"/home/detail_1_2_30.html"}));
}

// The button's state follows the page arrived at: from 3 to 2 it stays on, from 2 to 1 it goes
// off.
TEST_F(Navigation, ThePreviousPageTurnsItsButtonOffOnTheWayToPageOne) {
    struct Case {
        int32_t from;
        const char* button;
        const char* target;
    };
    for (const Case& c : {Case{3, "previous+", "/home/detail_0_2_30.html"},
                          Case{2, "previous-", "/home/detail_0_1_30.html"}}) {
        session.currentPage = c.from;
        session.currentCategory = 1;
        // Both cases share one server, so the count taken before the click is what shows that
        // exactly one request was added.
        const size_t asked = server.requests().size();
        EXPECT_EQ(click([&] { listing::onPreviousPageClicked(session, window); }),
                  (std::vector<std::string>{"outcome:filled", c.button, "events200", "clear",
                                            "outcome:loading"}))
            << c.from;
        EXPECT_EQ(session.currentPage, c.from - 1);
        ASSERT_EQ(server.requests().size(), asked + 1);
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

TEST_F(Navigation, ThePreviousPagesPauseRunsNoEventsAndALaterClickEndsIt) {
    // Makes the window keep what follows the pause in pendingPause, so the test decides when the
    // pause ends.
    window.holdPauses = true;
    session.currentPage = 3;
    session.currentCategory = 1;
    listing::onPreviousPageClicked(session, window);
    ASSERT_TRUE(window.pendingPause) << "the click returns with the pause still to come";
    EXPECT_EQ(window.calls.back(), "events200");
    EXPECT_EQ(session.workersRunning, 0);
    // A category clicked during the pause: its listing, and not the page's.
    EXPECT_EQ(click([&] { listing::onCategoryClicked(session, window, 2); }).back(),
              "outcome:loading");
    window.calls.clear();
    // Runs the held continuation only after the category click has superseded it. It must then
    // make no window call and start no worker, which leaves category 2's request as the only one.
    const auto pause = std::move(window.pendingPause);
    pause();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(session.workersRunning, 0);
    EXPECT_EQ(listingsAsked(), (std::vector<std::string>{"/home/detail_1_1_30.html"}));
}

// With the category still 0 there is nothing to list: the page goes from 1 to 2 and back and the
// previous button follows, but no rows are cleared and no request is sent.
TEST_F(Navigation, BeforeAnySourceThePageButtonsOnlyCountPages) {
    EXPECT_EQ(click([&] { listing::onNextPageClicked(session, window); }),
              (std::vector<std::string>{"outcome:filled", "previous+"}));
    EXPECT_EQ(session.currentPage, 2);
    EXPECT_EQ(click([&] { listing::onPreviousPageClicked(session, window); }),
              (std::vector<std::string>{"outcome:filled", "previous-", "events200"}));
    EXPECT_EQ(session.currentPage, 1);
    EXPECT_EQ(session.currentCategory, 0);
    EXPECT_TRUE(listingsAsked().empty());
}

TEST_F(Navigation, TheSearchListsTheKeywordFromItsFirstPage) {
    session.currentPage = 4;
    // The keyword is held as GBK, yet the address below carries its UTF-8 bytes, percent-encoded.
    window.keywordValue = "铃声"_gbk;
    EXPECT_EQ(click([&] { listing::onSearchClicked(session, window); }),
              (std::vector<std::string>{"outcome:filled", "previous-", "next+", "clear", "keyword",
                                        "outcome:loading", "keyword"}));
    EXPECT_EQ(session.currentPage, 1);
    EXPECT_EQ(session.currentCategory, listing::kSearchSource);
    EXPECT_EQ(listingsAsked(),
              (std::vector<std::string>{"/home/detail_0_1_30.html?search=%E9%93%83%E5%A3%B0"}));
}

TEST_F(Navigation, AnEmptyKeywordAsksForOneAndListsNothing) {
    session.currentCategory = 4;
    // Stored under the current generation, so that row 1 has a song for the click to remove.
    session.songs.append(session.generation, {{"old", "", "", "", "1"}});
    EXPECT_EQ(click([&] { listing::onSearchClicked(session, window); }),
              (std::vector<std::string>{"outcome:filled", "previous-", "next+", "clear", "keyword",
                                        "askForKeyword"}));
    // The source changes to the search and the rows are cleared even though the keyword turns out
    // to be empty.
    EXPECT_EQ(session.currentCategory, listing::kSearchSource);
    EXPECT_TRUE(listingsAsked().empty());
    EXPECT_FALSE(session.songOfRow(1)) << "the earlier listing's song is gone with its row";
}

}  // namespace
