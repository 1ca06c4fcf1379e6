#include "browser/listing/listing_worker.h"

#include "browser/listing/listing_pattern.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"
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

// Everything after the URL is the same for all ten workers; the caller holds
// the listing lock. A worker that a later click has superseded still fetches
// its page, but leaves the window to the later listing.
void fetchAndFill(ListingSession& session, ListingWindow& window, uint64_t generation,
                  const Text& url) {
    const platform::ByteSet body = platform::httpGet(url);
    // The cache file hands the page from fetching to parsing; a failed write
    // leaves whatever the file held, which is then what gets listed.
    (void)platform::writeFile(session.cacheFile, body);
    if (superseded(session, generation)) return;
    const std::unique_ptr<SongList> list = window.songList(session, generation);
    window.showLoadingNotice(true);
    window.setBusy(true);
    const platform::ByteSet cached = platform::readFile(session.cacheFile);
    const int songs = parseAndFillList(utf8ToGbkText(cached), window, *list);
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
    RegexMatcher matcher;
    if (!matcher.compile(pattern, std::move(pageText), true, true, true, false)) {
        window.showError("正则创建失败，请检查正则表达式语句是否有误！"_gbk, "信息："_gbk);
        return 0;
    }
    const int count = matcher.matchCount();
    for (int i = 1; i <= count; ++i) {
        list.refresh();
        list.appendRow();
        list.setCell(i, 1, matcher.subMatchText(i, 2));
        list.setCell(i, 2, matcher.subMatchText(i, 5));
        list.setCell(i, 3, matcher.subMatchText(i, 6));
        list.setCell(i, 4, matcher.subMatchText(i, 7));
        list.setCell(i, 5, matcher.subMatchText(i, 3));
    }
    return count;
}

}  // namespace listing
