// The process-wide values through which the main window's buttons and the
// listing workers talk to each other.
#pragma once

#include "platform/text.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace listing {

// The page to fetch, from 1; 0 until the main window is created. Written on the
// UI thread only; a worker reads it once, right after it has taken listingLock.
inline std::atomic<int32_t> currentPage{0};

// The listing source last requested: 1 to 9 the categories, 10 the search, 0
// nothing yet. Written and read on the UI thread only.
inline std::atomic<int32_t> currentCategory{0};

// Taken by every listing worker from its first step to its last, so that they
// run one at a time in the order in which they take it. The UI thread never
// takes it.
inline std::mutex listingLock;

// How many listing workers have been started and have not yet ended.
inline std::atomic<int> workersRunning{0};

// Set once when the main window is created, before any worker can start, and
// only read afterwards.
inline platform::Text categoryUrlPrefix;
inline platform::Text categoryUrlSuffix;
inline platform::Text searchUrlPrefix;
inline platform::Text searchUrlSuffix;

// Sets the four URL texts for a catalogue host ("host[:port]").
void setListingUrls(const platform::Text& catalogueHost);

// Releases the four URL texts at program end.
void releaseListingUrls();

// The listing cache file: programDir followed by "/data/cache.html".
[[nodiscard]] platform::Text cacheFilePath();

}  // namespace listing
