// One Quorvel's listing state: the values through which the main window's
// buttons and the listing workers talk to each other.
#pragma once

#include "platform/text.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace listing {

using platform::Text;

struct ListingSession {
    // The page to fetch, from 1; 0 until the main window is created. Written on
    // the UI thread only; a worker reads it once, right after it has taken
    // listingLock.
    std::atomic<int32_t> currentPage{0};

    // The listing source last requested: 1 to 9 the categories, 10 the search,
    // 0 nothing yet. Written and read on the UI thread only.
    std::atomic<int32_t> currentCategory{0};

    // Taken by every listing worker from its first step to its last, so that
    // they run one at a time in the order in which they take it. The UI thread
    // never takes it.
    std::mutex listingLock;

    // One more with every listing that a click asks for, so that a worker can
    // tell whether a later click has superseded it.
    std::atomic<uint64_t> generation{0};

    // How many listing workers have been started and have not yet ended.
    std::atomic<int> workersRunning{0};

    // Set when the main window is created, before any worker can start, and
    // only read afterwards.
    Text categoryUrlPrefix;
    Text categoryUrlSuffix;
    Text searchUrlPrefix;
    Text searchUrlSuffix;

    // The file that hands each fetched page from fetching to parsing.
    std::filesystem::path cacheFile;

    // Sets the four URL texts for a catalogue host ("host[:port]").
    void setListingUrls(const Text& catalogueHost);

    // The URL of a category page or a search page from the URL texts.
    [[nodiscard]] Text categoryPageUrl(const Text& categoryCode, int32_t page) const;
    [[nodiscard]] Text searchPageUrl(int32_t page, const Text& keyword) const;
};

}  // namespace listing
