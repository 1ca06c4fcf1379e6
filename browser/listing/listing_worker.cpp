#include "browser/listing/listing_worker.h"

#include "browser/listing/listing_pattern.h"
#include "browser/listing/listing_state.h"
#include "browser/listing/regex_matcher.h"
#include "browser/listing/text_encoding.h"
#include "browser/listing/url_encode.h"
#include "platform/files.h"
#include "platform/http.h"

#include <string>

namespace listing {

const std::array<ListingSource, 10> listingSources = {{
    {1, "按钮_最新铃声", "最新铃声", "0_"},
    {2, "按钮_最热铃声", "最热铃声", "1_"},
    {3, "按钮_苹果最热榜铃声", "苹果最热榜铃声", "99_"},
    {4, "按钮_最多下载铃声", "最多下载铃声", "22_"},
    {5, "按钮_流行金曲铃声", "流行金曲铃声", "2_"},
    {6, "按钮_影视广告铃声", "影视广告铃声", "3_"},
    {7, "按钮_短信通知铃声", "短信通知铃声", "5_"},
    {8, "按钮_DJ嗨曲", "ＤＪ嗨曲", "6_"},
    {9, "按钮_搞笑另类铃声", "搞笑另类铃声", "7_"},
    {10, "按钮_搜索", "铃声搜索", ""},
}};

platform::Text categoryPageUrl(const platform::Text& categoryCode, int32_t page) {
    return categoryUrlPrefix + categoryCode + std::to_string(page) + categoryUrlSuffix;
}

platform::Text searchPageUrl(int32_t page, const platform::Text& keyword) {
    return searchUrlPrefix + std::to_string(page) + searchUrlSuffix +
           urlEncode(keyword, false, true);
}

namespace {

// Everything after the URL is the same for all ten workers; the caller holds
// listingLock.
void fetchAndFill(ListingWindow& window, const platform::Text& url) {
    const platform::ByteSet body = platform::httpGet(url);
    // The cache file hands the page from fetching to parsing; a failed write
    // leaves whatever the file held, which is then what gets listed.
    (void)platform::writeFile(cacheFilePath(), body);
    window.showLoadingNotice(true);
    window.setBusy(true);
    const platform::ByteSet cached = platform::readFile(cacheFilePath());
    const platform::Text page = utf8ToGbkText(cached);
    (void)parseAndFillList(page, window);
    window.showLoadingNotice(false);
    window.setBusy(false);
}

}  // namespace

void categoryWorker(ListingWindow& window, const platform::Text& categoryCode) {
    std::lock_guard hold(listingLock);
    fetchAndFill(window, categoryPageUrl(categoryCode, currentPage.load()));
}

void searchWorker(ListingWindow& window) {
    std::lock_guard hold(listingLock);
    const int32_t page = currentPage.load();
    fetchAndFill(window, searchPageUrl(page, window.keyword()));
}

int parseAndFillList(const platform::Text& pageText, ListingWindow& window) {
    return fillListWithPattern(listingPattern, pageText, window);
}

int fillListWithPattern(const platform::Text& pattern, const platform::Text& pageText,
                        ListingWindow& window) {
    RegexMatcher matcher;
    if (!matcher.compile(pattern, pageText, true, true, true, false)) {
        window.showError("正则创建失败，请检查正则表达式语句是否有误！", "信息：");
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
