// A fake main window for the listing core's tests: it records every call as
// a line and keeps the cells it was given.
#pragma once

#include "browser/listing/listing_window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using listing::Text;

// Its song list keeps the contract of the real one: once the session's
// generation has moved on, the list's calls change nothing.
class FakeWindow final : public listing::ListingWindow {
public:
    std::vector<std::string> calls;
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
            if (current()) window_.calls.push_back("refresh");
        }
        void appendRow() override {
            if (!current()) return;
            ++window_.rows;
            window_.calls.push_back("append");
            if (window_.onRowAppended) window_.onRowAppended(window_.rows);
        }
        void setCell(int row, int column, const Text& text) override {
            if (!current()) return;
            window_.calls.push_back("cell" + std::to_string(row) + "," + std::to_string(column));
            if (row >= 1 && row <= window_.rows) window_.cells[{row, column}] = text;
        }
        void appendRows(const std::vector<listing::SongRow>& page) override {
            if (!window_.rowsAtOnce) return SongList::appendRows(page);
            if (!current()) return;
            window_.calls.push_back("rows" + std::to_string(page.size()));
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
            window_.calls.push_back(std::string("outcome:") + names[static_cast<int>(outcome)]);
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
    void showLoadingNotice(bool shown) override { calls.push_back(shown ? "notice+" : "notice-"); }
    void setBusy(bool busy) override { calls.push_back(busy ? "busy+" : "busy-"); }
    Text keyword() override {
        calls.push_back("keyword");
        return keywordValue;
    }
    void showError(const Text& text, const Text& caption) override {
        calls.push_back("error:" + caption.bytes() + text.bytes());
    }
    void setPreviousPageEnabled(bool enabled) override {
        calls.push_back(enabled ? "previous+" : "previous-");
    }
    void setNextPageEnabled(bool enabled) override { calls.push_back(enabled ? "next+" : "next-"); }
    void clearSongList() override {
        calls.push_back("clear");
        rows = 0;
        cells.clear();
    }
    void processEventsFor(int milliseconds) override {
        calls.push_back("events" + std::to_string(milliseconds));
    }
    void askForKeyword() override { calls.push_back("askForKeyword"); }
};

}  // namespace testsupport
