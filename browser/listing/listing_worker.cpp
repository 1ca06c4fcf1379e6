#include "browser/listing/listing_worker.h"

#include "browser/listing/listing_pattern.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"
#include "platform/files.h"
#include "platform/http.h"

#include <system_error>
#include <thread>

namespace listing {
namespace {

// Everything after the URL is the same for all ten workers; the caller holds
// the listing lock.
void fetchAndFill(ListingSession& session, ListingWindow& window, const Text& url) {
    const platform::ByteSet body = platform::httpGet(url);
    // The cache file hands the page from fetching to parsing; a failed write
    // leaves whatever the file held, which is then what gets listed.
    (void)platform::writeFile(session.cacheFile, body);
    window.showLoadingNotice(true);
    window.setBusy(true);
    const platform::ByteSet cached = platform::readFile(session.cacheFile);
    const Text page = utf8ToGbkText(cached);
    (void)parseAndFillList(page, window);
    window.showLoadingNotice(false);
    window.setBusy(false);
}

}  // namespace

void categoryWorker(ListingSession& session, ListingWindow& window, const Text& categoryCode) {
    std::lock_guard hold(session.listingLock);
    fetchAndFill(session, window,
                 session.categoryPageUrl(categoryCode, session.currentPage.load()));
}

void searchWorker(ListingSession& session, ListingWindow& window) {
    std::lock_guard hold(session.listingLock);
    const int32_t page = session.currentPage.load();
    fetchAndFill(session, window, session.searchPageUrl(page, window.keyword()));
}

void startListingWorker(ListingSession& session, ListingWindow& window, int32_t source) {
    if (!isListingSource(source)) return;
    const Text code = source == kSearchSource
                          ? Text()
                          : Text::fromGbkBytes(kCategoryCodes[static_cast<size_t>(source - 1)]);
    ++session.workersRunning;
    try {
        std::thread([&session, &window, source, code] {
            if (source == kSearchSource)
                searchWorker(session, window);
            else
                categoryWorker(session, window, code);
            --session.workersRunning;
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be had: nothing is started, as when the click never came.
        --session.workersRunning;
    }
}

int parseAndFillList(const Text& pageText, ListingWindow& window) {
    return fillListWithPattern(Text::fromGbkBytes(listingPattern), pageText, window);
}

int fillListWithPattern(const Text& pattern, const Text& pageText, ListingWindow& window) {
    RegexMatcher matcher;
    if (!matcher.compile(pattern, pageText, true, true, true, false)) {
        window.showError("正则创建失败，请检查正则表达式语句是否有误！"_gbk, "信息："_gbk);
        return 0;
    }
    SongList& list = window.songList();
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
