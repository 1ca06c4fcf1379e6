#include "browser/listing/listing_session.h"

#include "browser/listing/url_encode.h"

#include <string>

namespace listing {
namespace {

Text decimal(int32_t page) { return Text::fromGbkBytes(std::to_string(page)); }

}  // namespace

void ListedSongs::append(uint64_t generation, const std::vector<SongRow>& rows) {
    std::lock_guard hold(lock_);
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

std::optional<Song> ListingSession::songOfRow(int row) const {
    std::optional<Song> song = songs.song(generation.load(), row);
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
    return categoryUrlPrefix + categoryCode + decimal(page) + categoryUrlSuffix;
}

Text ListingSession::searchPageUrl(int32_t page, const Text& keyword) const {
    return searchUrlPrefix + decimal(page) + searchUrlSuffix + urlEncode(keyword, {.asUtf8 = true});
}

}  // namespace listing
