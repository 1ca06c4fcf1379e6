/*
 * Fills and empties the process-wide URL texts, and builds the cache file's path from the program
 * directory.
 */
#include "browser/listing/listing_state.h"

#include "platform/files.h"

namespace listing {

void setListingUrls(const platform::Text& catalogueHost) {
    categoryUrlPrefix = "http://" + catalogueHost + "/home/detail_";
    categoryUrlSuffix = "_30.html";
    searchUrlPrefix = "http://" + catalogueHost + "/home/detail_0_";
    searchUrlSuffix = "_30.html?search=";
}

void releaseListingUrls() {
    // Each swap leaves the global empty, and the temporary takes the old text with it.
    platform::Text().swap(categoryUrlPrefix);
    platform::Text().swap(categoryUrlSuffix);
    platform::Text().swap(searchUrlPrefix);
    platform::Text().swap(searchUrlSuffix);
}

platform::Text cacheFilePath() { return platform::programDir() + "/data/cache.html"; }

}  // namespace listing
