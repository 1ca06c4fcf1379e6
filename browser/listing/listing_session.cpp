#include "browser/listing/listing_session.h"

#include "browser/listing/url_encode.h"

#include <string>

namespace listing {
namespace {

Text decimal(int32_t page) { return Text::fromGbkBytes(std::to_string(page)); }

}  // namespace

void ListingSession::setListingUrls(const Text& catalogueHost) {
    categoryUrlPrefix = "http://" + catalogueHost + "/home/detail_";
    categoryUrlSuffix = "_30.html";
    searchUrlPrefix = "http://" + catalogueHost + "/home/detail_0_";
    searchUrlSuffix = "_30.html?search=";
}

Text ListingSession::categoryPageUrl(const Text& categoryCode, int32_t page) const {
    return categoryUrlPrefix + categoryCode + decimal(page) + categoryUrlSuffix;
}

Text ListingSession::searchPageUrl(int32_t page, const Text& keyword) const {
    return searchUrlPrefix + decimal(page) + searchUrlSuffix + urlEncode(keyword, {.asUtf8 = true});
}

}  // namespace listing
