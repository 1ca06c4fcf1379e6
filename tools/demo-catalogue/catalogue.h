// The demo catalogue's content, generated in code: songs in nine categories,
// listing pages in the markup of the real site, search and audio.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct Song {
    std::string id;
    std::string name;  // as the page's HTML writes it (UTF-8, may hold references)
    std::string singer;
    std::string duration;  // "mm:ss", the length of the song's audio file
    std::string playCount;
};

inline constexpr int kSongsPerPage = 30;

// The nine category codes, in the order of the program's buttons.
[[nodiscard]] const std::vector<std::string>& categoryCodes();

class Catalogue {
public:
    Catalogue();

    // Songs of a category code ("0", "1", "99", ...); empty for an unknown code.
    [[nodiscard]] const std::vector<Song>& category(std::string_view code) const;
    // Songs whose name or singer holds the keyword (UTF-8); none for an empty keyword.
    [[nodiscard]] std::vector<Song> search(std::string_view keyword) const;
    [[nodiscard]] const Song* find(std::string_view id) const;

    // One listing page (1-based); pages past the last hold no songs.
    [[nodiscard]] std::string listingPage(std::string_view title, const std::vector<Song>& songs,
                                          int page) const;

private:
    std::vector<std::vector<Song>> categories_;
};

// One song's markup, on one line, as the listing pattern expects it.
[[nodiscard]] std::string songMarkup(const Song& song);

[[nodiscard]] std::string categoryTitle(std::string_view code);

// Text made safe for HTML content and attribute values.
[[nodiscard]] std::string htmlEscape(std::string_view text);

}  // namespace demo
