#include "browser/listing/listing_worker.h"

#include "browser/listing/listing_parse.h"
#include "browser/listing/listing_pattern.h"
#include "platform/files.h"
#include "platform/http.h"

#include <system_error>
#include <thread>
#include <utility>

namespace listing {
namespace {

bool superseded(const ListingSession& session, uint64_t generation) {
    return session.generation.load() != generation;
}

// The rows into the list in one go; the message when the pattern could not
// run.
int fill(const std::optional<std::vector<SongRow>>& rows, ListingWindow& window, SongList& list) {
    if (!rows) {
        window.showError("正则创建失败，请检查正则表达式语句是否有误！"_gbk, "信息："_gbk);
        return 0;
    }
    if (!rows->empty()) list.appendRows(*rows);
    return static_cast<int>(rows->size());
}

// Everything after the URL is the same for all ten workers; the caller holds
// the listing lock. A worker that a later click has superseded stops its
// fetch at once and leaves the cache file and the window to the later
// listing, so that the next worker, waiting for the lock, fetches without
// delay.
void fetchAndFill(ListingSession& session, ListingWindow& window, uint64_t generation,
                  const Text& url) {
    if (superseded(session, generation)) return;
    const platform::Bytes body = platform::httpGet(url, platform::httpLimits(),
                                                   [&] { return superseded(session, generation); });
    if (superseded(session, generation)) return;
    // The cache file hands the page from fetching to parsing; a failed write
    // leaves whatever the file held, which is then what gets listed.
    (void)platform::writeFile(session.cacheFile, body);
    const std::unique_ptr<SongList> list = window.songList(session, generation);
    window.showLoadingNotice(true);
    window.setBusy(true);
    const platform::Bytes cached = platform::readFile(session.cacheFile);
    // The songs go into the session before their rows into the list, so that
    // a row shown always has its song.
    const std::optional<std::vector<SongRow>> rows = rowsOfPage(cached);
    if (rows) session.songs.append(generation, *rows);
    const int songs = fill(rows, window, *list);
    list->showOutcome(songs > 0                         ? ListingOutcome::filled
                      : !cached.empty()                 ? ListingOutcome::noSongs
                      : platform::lastBodyWasTooLarge() ? ListingOutcome::pageTooLarge
                                                        : ListingOutcome::unreachable);
    window.showLoadingNotice(false);
    window.setBusy(false);
}

}  // namespace

void categoryWorker(ListingSession& session, ListingWindow& window, const Text& categoryCode,
                    uint64_t generation) {
    std::lock_guard hold(session.listingLock);
    fetchAndFill(session, window, generation,
                 session.categoryPageUrl(categoryCode, session.currentPage.load()));
}

void searchWorker(ListingSession& session, ListingWindow& window, uint64_t generation) {
    std::lock_guard hold(session.listingLock);
    const int32_t page = session.currentPage.load();
    fetchAndFill(session, window, generation, session.searchPageUrl(page, window.keyword()));
}

void supersedeListings(ListingSession& session, ListingWindow& window) {
    const uint64_t generation = ++session.generation;
    window.songList(session, generation)->showOutcome(ListingOutcome::filled);
}

void startListingWorker(ListingSession& session, ListingWindow& window, int32_t source) {
    if (!isListingSource(source)) return;
    const Text code = source == kSearchSource
                          ? Text()
                          : Text::fromGbkBytes(kCategoryCodes[static_cast<size_t>(source - 1)]);
    const uint64_t generation = session.generation.load();
    window.songList(session, generation)->showOutcome(ListingOutcome::loading);
    ++session.workersRunning;
    try {
        std::thread([&session, &window, source, code, generation] {
            if (source == kSearchSource)
                searchWorker(session, window, generation);
            else
                categoryWorker(session, window, code, generation);
            --session.workersRunning;
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be had: nothing is started, as when the click never came.
        --session.workersRunning;
        window.songList(session, generation)->showOutcome(ListingOutcome::filled);
    }
}

int parseAndFillList(Text pageText, ListingWindow& window, SongList& list) {
    return fillListWithPattern(Text::fromGbkBytes(listingPattern), std::move(pageText), window,
                               list);
}

int fillListWithPattern(const Text& pattern, Text pageText, ListingWindow& window, SongList& list) {
    return fill(rowsOfPageText(pattern, std::move(pageText)), window, list);
}

int fillListFromPage(std::string_view page, ListingWindow& window, SongList& list) {
    return fill(rowsOfPage(page), window, list);
}

}  // namespace listing
