// What the listing needs of the main window. The shell implements it over the
// widget pack. Every call is made on the UI thread, but post(), which a
// listing job calls from its own thread to hand its result over.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/listing/song.h"
#include "platform/text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace listing {

using platform::Text;
using namespace platform::literals;

// What the empty song list tells while it has no rows.
enum class ListingOutcome {
    loading,       // its listing is on its way
    unreachable,   // the fetch brought nothing
    noSongs,       // the page held no songs
    filled,        // the rows are in: nothing to tell
    pageTooLarge,  // the site answered with a page over the size limit
};

// The song list as one listing sees it: rows and columns count from 1.
class SongList {
public:
    virtual ~SongList() = default;
    virtual void refresh() = 0;
    virtual void appendRow() = 0;
    // A write to a row or column that the list does not have does nothing.
    virtual void setCell(int row, int column, const Text& text) = 0;
    virtual void showOutcome(ListingOutcome outcome) = 0;

    // A page's rows in one go, row i of them into row i of the list, with the
    // same result as a refresh, an appended row and its five cells for each
    // row in turn. A list that can, puts them into its window in one call, so
    // that the window lays its rows out and draws them once.
    virtual void appendRows(const std::vector<SongRow>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            refresh();
            appendRow();
            for (int column = 1; column <= kSongColumns; ++column)
                setCell(static_cast<int>(i) + 1, column, rows[i][static_cast<size_t>(column - 1)]);
        }
    }
};

class ListingWindow {
public:
    virtual ~ListingWindow() = default;
    // The song list for the listing of one generation of the session: once a
    // later click has asked for another listing, its calls change nothing.
    [[nodiscard]] virtual std::unique_ptr<SongList> songList(const ListingSession& session,
                                                             uint64_t generation) = 0;
    // The loading notice "数据载入中请勿操作....".
    virtual void showLoadingNotice(bool shown) = 0;
    virtual void setBusy(bool busy) = 0;
    // The text of the keyword box, as it is now.
    [[nodiscard]] virtual Text keyword() = 0;
    // A message box with the error icon, owned by no window; returns once the
    // user has closed it.
    virtual void showError(const Text& text, const Text& caption) = 0;
    // Runs `call` once on the UI thread, later, and returns at once; from any
    // thread. Nothing waits for it to run.
    virtual void post(std::function<void()> call) = 0;

    // What navigation asks of the window, on the UI thread.
    virtual void setPreviousPageEnabled(bool enabled) = 0;
    virtual void setNextPageEnabled(bool enabled) = 0;
    // Empties the song list of the window.
    virtual void clearSongList() = 0;
    // Runs `then` on the UI thread once `milliseconds` have passed, while the
    // window goes on with its events; a later pause takes the place of one
    // still waiting, which then never runs.
    virtual void pauseThen(int milliseconds, std::function<void()> then) = 0;
    // Tells the user that a search needs a keyword.
    virtual void askForKeyword() = 0;
};

}  // namespace listing
