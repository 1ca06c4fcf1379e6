/*
 * Keeps the listed songs, job threads and page URLs consistent as listings replace one another. A
 * generation number ties them together: raising it makes songs kept under an older number
 * unreachable through the session, and stopListings raises it before waiting, so superseded jobs
 * can end early. Threads report their own end under the lock that guards the job list, and a later
 * start or wait joins them.
 */
#include "browser/listing/listing_session.h"

#include "browser/listing/url_encode.h"

#include <string>
#include <utility>

namespace listing {
namespace {

Text decimal(int32_t page) { return Text::fromGbkBytes(std::to_string(page)); }

}  // namespace

void ListedSongs::append(uint64_t generation, const std::vector<SongRow>& rows) {
    std::lock_guard hold(lock_);
    // With generation 5 kept, rows of 4 are dropped, rows of 5 are added and rows of 6 first clear
    // the list.
    if (generation < generation_) return;
    if (generation > generation_) {
        generation_ = generation;
        songs_.clear();
    }
    songs_.reserve(songs_.size() + rows.size());
    for (const SongRow& row : rows) songs_.push_back(Song::ofRow(row));
}

std::optional<Song> ListedSongs::song(uint64_t generation, int row) const {
    std::lock_guard hold(lock_);
    if (generation != generation_ || row < 1 || static_cast<size_t>(row) > songs_.size())
        return std::nullopt;
    return songs_[static_cast<size_t>(row - 1)];
}

bool ListedSongs::replace(uint64_t generation, int row, const Song& song) {
    std::lock_guard hold(lock_);
    if (generation != generation_ || row < 1 || static_cast<size_t>(row) > songs_.size())
        return false;
    songs_[static_cast<size_t>(row - 1)] = song;
    return true;
}

ListingThreads::~ListingThreads() {
    // Joined without lock_, because a thread that is still ending needs that lock to finish.
    for (Job& job : jobs_) job.worker.join();
}

bool ListingThreads::start(std::function<void()> body) {
    std::lock_guard hold(lock_);
    joinEnded();
    Job& job = jobs_.emplace_back();
    // The thread keeps a reference to its job, which stays valid because a list never moves its
    // elements. Holding lock_ until running_ is raised keeps even a very short body from lowering
    // it first.
    const bool started =
        job.worker.start("quorvel-listing", [this, &job, body = std::move(body)](std::stop_token) {
            body();
            std::lock_guard done(lock_);
            job.ended = true;
            --running_;
            ended_.notify_all();
        });
    if (!started) {
        jobs_.pop_back();
        return false;
    }
    ++running_;
    return true;
}

bool ListingThreads::joinFor(std::chrono::milliseconds patience) {
    std::unique_lock hold(lock_);
    // The wait releases lock_, so ending threads can record it.
    const bool none = ended_.wait_for(hold, patience, [this] { return running_ == 0; });
    joinEnded();
    return none;
}

int ListingThreads::running() const {
    std::lock_guard hold(lock_);
    return running_;
}

void ListingThreads::joinEnded() {
    for (auto job = jobs_.begin(); job != jobs_.end();) {
        if (!job->ended) {
            ++job;
            continue;
        }
        // It has nothing left to do but return.
        job->worker.join();
        job = jobs_.erase(job);
    }
}

bool ListingSession::stopListings(std::chrono::milliseconds patience) {
    ++generation;
    return threads.joinFor(patience);
}

std::optional<Song> ListingSession::songOfRow(int row) const {
    std::optional<Song> song = songs.song(generation.load(), row);
    // A row without an id counts as no song.
    if (song && song->id.empty()) return std::nullopt;
    return song;
}

void ListingSession::setListingUrls(const Text& catalogueHost) {
    categoryUrlPrefix = "http://" + catalogueHost + "/home/detail_";
    categoryUrlSuffix = "_30.html";
    searchUrlPrefix = "http://" + catalogueHost + "/home/detail_0_";
    searchUrlSuffix = "_30.html?search=";
}

Text ListingSession::categoryPageUrl(const Text& categoryCode, int32_t page) const {
    // Code "99_" and page 3 give "/home/detail_99_3_30.html" after the host.
    return categoryUrlPrefix + categoryCode + decimal(page) + categoryUrlSuffix;
}

Text ListingSession::searchPageUrl(int32_t page, const Text& keyword) const {
    return searchUrlPrefix + decimal(page) + searchUrlSuffix + urlEncode(keyword, {.asUtf8 = true});
}

}  // namespace listing
