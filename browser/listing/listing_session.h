// One Quorvel's listing state: the values through which the main window's
// buttons and the listing jobs talk to each other.
#pragma once

#include "base/worker.h"
#include "browser/listing/song.h"
#include "platform/text.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace listing {

using platform::Text;

// The songs of the latest listing that has rows, kept with its generation:
// row i of the song list holds song i while the list shows that listing.
// Written and read on the UI thread.
class ListedSongs {
public:
    // The rows that a listing of the given generation hands to the list, after
    // those it has handed before. A later generation's rows replace what is
    // kept; an earlier one's are dropped.
    void append(uint64_t generation, const std::vector<SongRow>& rows);
    // Song `row` (from 1) of the listing of the given generation; none when
    // that listing is not the one kept or has no such row.
    [[nodiscard]] std::optional<Song> song(uint64_t generation, int row) const;
    // Puts a song in the place of row `row` of the listing kept; false where
    // the listing kept is not of that generation or has no such row.
    bool replace(uint64_t generation, int row, const Song& song);

private:
    mutable std::mutex lock_;
    uint64_t generation_ = 0;
    std::vector<Song> songs_;
};

// The threads of the listing jobs, kept so that they can be waited for: each
// is joined once it has ended, at the latest when the threads are let go.
class ListingThreads {
public:
    ListingThreads() = default;
    ListingThreads(const ListingThreads&) = delete;
    ListingThreads& operator=(const ListingThreads&) = delete;
    // Joins every thread, however long it takes.
    ~ListingThreads();

    // Runs `body` on a new thread; false when no thread could be had.
    [[nodiscard]] bool start(std::function<void()> body);
    // Waits up to `patience` for every thread to end and joins those that
    // have; true when none is left running.
    [[nodiscard]] bool joinFor(std::chrono::milliseconds patience);
    // Threads started and not yet ended.
    [[nodiscard]] int running() const;

private:
    struct Job {
        base::Worker worker;
        bool ended = false;
    };
    void joinEnded();  // with lock_ held
    mutable std::mutex lock_;
    std::condition_variable ended_;
    std::list<Job> jobs_;
    int running_ = 0;
};

struct ListingSession {
    // The page to fetch, from 1; 0 until the main window is created. Written on
    // the UI thread only; a job reads it once, right after it has taken
    // listingLock.
    std::atomic<int32_t> currentPage{0};

    // The listing source last requested: 1 to 9 the categories, 10 the search,
    // 0 nothing yet. Written and read on the UI thread only.
    std::atomic<int32_t> currentCategory{0};

    // Taken by every listing job from its first step to its last, so that
    // they run one at a time in the order in which they take it. The UI thread
    // never takes it.
    std::mutex listingLock;

    // One more with every listing that a click asks for, so that a job can
    // tell whether a later click has superseded it.
    std::atomic<uint64_t> generation{0};

    // How many listings have been started and not yet handed over: one more
    // when a job starts, one less on the UI thread once its result has been
    // shown or dropped.
    std::atomic<int> workersRunning{0};

    // The listing jobs' threads.
    ListingThreads threads;

    // Set when the main window is created, before any job can start, and
    // only read afterwards.
    Text categoryUrlPrefix;
    Text categoryUrlSuffix;
    Text searchUrlPrefix;
    Text searchUrlSuffix;

    // The file that hands each fetched page from fetching to parsing.
    std::filesystem::path cacheFile;

    // The songs that the song list shows.
    ListedSongs songs;

    // Supersedes every listing, so that running jobs give up their fetches
    // and waiting ones end at once, and waits up to `patience` for their
    // threads; true when none is left running.
    [[nodiscard]] bool stopListings(std::chrono::milliseconds patience);

    // The song of a row (from 1; -1 for none) of the song list as it shows
    // the current listing: none for no row, a row of an earlier listing, or a
    // row without an id (its song is not known to the download service).
    // Read on the UI thread, where the generation moves on.
    [[nodiscard]] std::optional<Song> songOfRow(int row) const;

    // Sets the four URL texts for a catalogue host ("host[:port]").
    void setListingUrls(const Text& catalogueHost);

    // The URL of a category page or a search page from the URL texts.
    [[nodiscard]] Text categoryPageUrl(const Text& categoryCode, int32_t page) const;
    [[nodiscard]] Text searchPageUrl(int32_t page, const Text& keyword) const;
};

}  // namespace listing
