// A fake main window for the listing core's tests: it records every call as
// a line and keeps the cells it was given; the test thread stands for the UI
// thread.
#pragma once

#include "base/worker.h"
#include "browser/listing/listing_window.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using listing::Text;

// Its song list keeps the contract of the real one: once the session's
// generation has moved on, the list's calls change nothing.
class FakeWindow final : public listing::ListingWindow {
public:
    std::vector<std::string> calls;
    // Whether any call came from another thread than the one that made the
    // window, which stands for the UI thread.
    std::atomic<bool> calledFromAnotherThread{false};
    // Runs when the error box is shown.
    std::function<void()> onError;
    std::map<std::pair<int, int>, Text> cells;
    int rows = 0;
    Text keywordValue;
    // Runs at every row the list appends, with its number.
    std::function<void(int)> onRowAppended;
    // Takes a page's rows in one call, as the real list does.
    bool rowsAtOnce = false;

    class List final : public listing::SongList {
    public:
        List(FakeWindow& window, const listing::ListingSession& session, uint64_t generation)
            : window_(window), session_(session), generation_(generation) {}
        void refresh() override {
            if (current()) window_.record("refresh");
        }
        void appendRow() override {
            if (!current()) return;
            ++window_.rows;
            window_.record("append");
            if (window_.onRowAppended) window_.onRowAppended(window_.rows);
        }
        void setCell(int row, int column, const Text& text) override {
            if (!current()) return;
            window_.record("cell" + std::to_string(row) + "," + std::to_string(column));
            if (row >= 1 && row <= window_.rows) window_.cells[{row, column}] = text;
        }
        void appendRows(const std::vector<listing::SongRow>& page) override {
            if (!window_.rowsAtOnce) return SongList::appendRows(page);
            if (!current()) return;
            window_.record("rows" + std::to_string(page.size()));
            for (size_t i = 0; i < page.size(); ++i)
                for (int column = 1; column <= listing::kSongColumns; ++column)
                    window_.cells[{static_cast<int>(i) + 1, column}] =
                        page[i][static_cast<size_t>(column - 1)];
            window_.rows += static_cast<int>(page.size());
        }
        void showOutcome(listing::ListingOutcome outcome) override {
            if (!current()) return;
            static const char* const names[] = {"loading", "unreachable", "noSongs", "filled",
                                                "pageTooLarge"};
            window_.record(std::string("outcome:") + names[static_cast<int>(outcome)]);
        }

    private:
        bool current() const { return session_.generation.load() == generation_; }
        FakeWindow& window_;
        const listing::ListingSession& session_;
        const uint64_t generation_;
    };

    std::unique_ptr<listing::SongList> songList(const listing::ListingSession& session,
                                                uint64_t generation) override {
        return std::make_unique<List>(*this, session, generation);
    }
    void showLoadingNotice(bool shown) override { record(shown ? "notice+" : "notice-"); }
    void setBusy(bool busy) override { record(busy ? "busy+" : "busy-"); }
    Text keyword() override {
        record("keyword");
        return keywordValue;
    }
    void showError(const Text& text, const Text& caption) override {
        record("error:" + caption.bytes() + text.bytes());
        if (onError) onError();
    }
    void setPreviousPageEnabled(bool enabled) override {
        record(enabled ? "previous+" : "previous-");
    }
    void setNextPageEnabled(bool enabled) override { record(enabled ? "next+" : "next-"); }
    void clearSongList() override {
        record("clear");
        rows = 0;
        cells.clear();
    }
    // The pause is over at once, unless pauses are held: then it waits in
    // pendingPause (a later pause in its place) for the test to end it. The
    // call is recorded as the wait it stands for.
    bool holdPauses = false;
    std::function<void()> pendingPause;
    void pauseThen(int milliseconds, std::function<void()> then) override {
        record("events" + std::to_string(milliseconds));
        if (holdPauses)
            pendingPause = std::move(then);
        else
            then();
    }
    // Posted calls wait here for runPosted(), which the test thread calls as
    // the UI thread would run them.
    void post(std::function<void()> call) override {
        std::lock_guard hold(postedLock_);
        posted_.push_back(std::move(call));
    }
    // Runs the calls posted so far; their number.
    int runPosted() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard hold(postedLock_);
            due.swap(posted_);
        }
        for (const auto& call : due) call();
        return static_cast<int>(due.size());
    }
    void askForKeyword() override { record("askForKeyword"); }

    void record(std::string call) {
        if (std::this_thread::get_id() != uiThread_) calledFromAnotherThread = true;
        calls.push_back(std::move(call));
    }

private:
    const base::ThreadId uiThread_ = std::this_thread::get_id();
    std::mutex postedLock_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace testsupport
