// What a listing worker needs of the main window. The shell implements it
// over the widget pack; every call may come from the worker's thread and is
// in effect when it returns.
#pragma once

#include "platform/text.h"

namespace listing {

using platform::Text;
using namespace platform::literals;

// The song list: rows and columns count from 1.
class SongList {
public:
    virtual ~SongList() = default;
    virtual void refresh() = 0;
    virtual void appendRow() = 0;
    // A write to a row or column that the list does not have does nothing.
    virtual void setCell(int row, int column, const Text& text) = 0;
};

class ListingWindow {
public:
    virtual ~ListingWindow() = default;
    [[nodiscard]] virtual SongList& songList() = 0;
    // The loading notice "数据载入中请勿操作....".
    virtual void showLoadingNotice(bool shown) = 0;
    virtual void setBusy(bool busy) = 0;
    // The text of the keyword box, as it is now.
    [[nodiscard]] virtual Text keyword() = 0;
    // A message box with the error icon, owned by no window; returns once the
    // user has closed it.
    virtual void showError(const Text& text, const Text& caption) = 0;
};

}  // namespace listing
