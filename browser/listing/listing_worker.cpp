#include "browser/listing/listing_worker.h"

#include "browser/listing/listing_parse.h"
#include "platform/files.h"
#include "platform/http.h"

#include <utility>

namespace listing {
namespace {

bool superseded(const ListingSession& session, uint64_t generation) {
    return session.generation.load() != generation;
}

Text pageUrl(const ListingSession& session, const ListingRequest& request, int32_t page) {
    if (request.source == kSearchSource) return session.searchPageUrl(page, request.keyword);
    return session.categoryPageUrl(
        Text::fromGbkBytes(kCategoryCodes[static_cast<size_t>(request.source - 1)]), page);
}

}  // namespace

ListingRequest listingRequest(ListingWindow& window, int32_t source, uint64_t generation) {
    ListingRequest request{source, generation, {}};
    if (source == kSearchSource) request.keyword = window.keyword();
    return request;
}

ListingResult listingResult(uint64_t generation, std::optional<std::vector<SongRow>> rows,
                            bool pageEmpty, bool pageTooLarge) {
    ListingResult result{generation, std::move(rows), ListingOutcome::filled, {}};
    if (!result.rows) result.message = "正则创建失败，请检查正则表达式语句是否有误！"_gbk;
    const bool songs = result.rows && !result.rows->empty();
    result.outcome = songs          ? ListingOutcome::filled
                     : !pageEmpty   ? ListingOutcome::noSongs
                     : pageTooLarge ? ListingOutcome::pageTooLarge
                                    : ListingOutcome::unreachable;
    return result;
}

// The lock is held from the first step to the last, so that the jobs run one
// at a time in the order in which they take it. A job that a later click has
// superseded stops its fetch at once and leaves the cache file to the later
// listing, so that the next job, waiting for the lock, fetches without
// delay.
ListingResult runListing(ListingSession& session, const ListingRequest& request) {
    std::lock_guard hold(session.listingLock);
    const uint64_t generation = request.generation;
    const ListingResult stale{generation, std::vector<SongRow>{}, ListingOutcome::filled, {}};
    if (superseded(session, generation) || !isListingSource(request.source)) return stale;
    const Text url = pageUrl(session, request, session.currentPage.load());
    const platform::HttpResponse page = platform::httpGet(
        url, platform::httpLimits(), [&] { return superseded(session, generation); });
    if (superseded(session, generation)) return stale;
    // The cache file keeps the page fetched; what is parsed is the page
    // itself, whether or not the file could be written.
    (void)platform::writeFile(session.cacheFile, page.body);
    return listingResult(generation, rowsOfPage(page.body), page.body.empty(), page.tooLarge);
}

int fillList(const ListingResult& result, ListingWindow& window, SongList& list) {
    if (!result.rows) {
        window.showError(result.message, "信息："_gbk);
        return 0;
    }
    if (!result.rows->empty()) list.appendRows(*result.rows);
    return static_cast<int>(result.rows->size());
}

void applyListing(ListingSession& session, ListingWindow& window, const ListingResult& result) {
    if (superseded(session, result.generation)) return;
    const std::unique_ptr<SongList> list = window.songList(session, result.generation);
    window.showLoadingNotice(true);
    window.setBusy(true);
    // The songs go into the session before their rows into the list, so that
    // a row shown always has its song.
    if (result.rows) session.songs.append(result.generation, *result.rows);
    (void)fillList(result, window, *list);
    list->showOutcome(result.outcome);
    window.showLoadingNotice(false);
    window.setBusy(false);
}

void supersedeListings(ListingSession& session, ListingWindow& window) {
    const uint64_t generation = ++session.generation;
    window.songList(session, generation)->showOutcome(ListingOutcome::filled);
}

void startListingWorker(ListingSession& session, ListingWindow& window, int32_t source) {
    if (!isListingSource(source)) return;
    const uint64_t generation = session.generation.load();
    window.songList(session, generation)->showOutcome(ListingOutcome::loading);
    const ListingRequest request = listingRequest(window, source, generation);
    ++session.workersRunning;
    const bool started = session.threads.start([&session, &window, request] {
        ListingResult result = runListing(session, request);
        window.post([&session, &window, result = std::move(result)] {
            applyListing(session, window, result);
            --session.workersRunning;
        });
    });
    if (!started) {
        // No thread could be had: nothing is started, as when the click never came.
        --session.workersRunning;
        window.songList(session, generation)->showOutcome(ListingOutcome::filled);
    }
}

}  // namespace listing
