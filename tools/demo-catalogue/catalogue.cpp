/*
 * Fills a fixed catalogue from word tables and a seeded number generator, then looks songs up and
 * writes them as HTML listing pages. The constructor stores one list of songs per category in the
 * order of categoryCodes(), and lookups by code turn the code into a position in that order.
 * Codes, titles and lists must therefore stay parallel. After construction the songs are only
 * read; listingPage cuts one page out of a given list and has songMarkup write each song.
 */
#include "catalogue.h"

#include "tune.h"

#include <algorithm>
#include <cstdio>

namespace demo {
namespace {

// A name joins two of these words and a kind. The draws are taken modulo the table sizes, so
// adding or removing an entry changes the generated names.
const char* const kWords[] = {"春风", "夜空", "海浪", "星光", "晨曦", "微笑", "远方", "心跳",
                              "雨后", "花开", "青春", "梦想", "月光", "彩虹", "故乡", "晚安"};
const char* const kKinds[] = {"铃声", "短信音", "来电", "提示音", "纯音乐", "DJ版"};
const char* const kSingers[] = {"周小伦", "林俊", "王菲菲",          "陈奕", "张学",
                                "邓紫",   "群星", "Various Artists", "刘德", "蔡依"};
// Indexed by the position of the code in categoryCodes(), not by the code itself: "99" is third
// there and gets the third title.
const char* const kCategoryTitles[] = {"最新铃声",     "最热铃声",     "苹果最热榜铃声",
                                       "最多下载铃声", "流行金曲铃声", "影视广告铃声",
                                       "短信通知铃声", "ＤＪ嗨曲",     "搞笑另类铃声"};

// Songs per category: three full pages and a short fourth.
constexpr int kSongsPerCategory = 3 * kSongsPerPage + 10;

// Names that exercise the hard cases: an HTML character reference, a slash and
// a question mark, a character outside GBK, spaces, characters no file name
// may hold, and GBK characters whose second byte is "\" (嘰) or "|" (瑋).
const Song kHardCases[] = {
    {"", "Rock &amp; Roll 摇滚", "The Band", "", ""},
    {"", "你是谁?/我是谁", "群星", "", ""},
    {"", "\xF0\x9F\x8E\xB5 星空之歌", "音乐盒", "", ""},
    {"", "Let It Go 冰雪奇缘", "Idina", "", ""},
    {"", "反斜杠\\冒号:星号*", "测试组", "", ""},
    {"", "嘰嘰喳喳小鸟", "陈瑋", "", ""},
};

}  // namespace

// Looks at each input character once and does not rescan what it wrote, so "<" becomes "&lt;" and
// not "&amp;lt;". Text that is already escaped would be escaped again. UTF-8 characters pass
// unchanged, as their bytes are never one of these five.
std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

const std::vector<std::string>& categoryCodes() {
    static const std::vector<std::string> codes = {"0", "1", "99", "22", "2", "3", "5", "6", "7"};
    return codes;
}

Catalogue::Catalogue() {
    const auto& codes = categoryCodes();
    // A fixed seed gives the same catalogue on each run.
    unsigned seed = 12345;
    // Steps a linear congruential generator, whose unsigned overflow wraps as intended, and
    // returns bits 16 to 30, a value from 0 to 32767. The low bits of such a generator repeat
    // after short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (size_t c = 0; c < codes.size(); ++c) {
        std::vector<Song> songs;
        for (int n = 0; n < kSongsPerCategory; ++n) {
            Song song;
            char buffer[64];
            // The category's position from 1, then the song's number in four digits: the first
            // song is "10001" and the last "90100". The leading digit keeps ids unique across
            // categories.
            std::snprintf(buffer, sizeof buffer, "%zu%04d", c + 1, n + 1);
            song.id = buffer;
            // The first songs of the first category take the hard names. They make no draws for
            // name and singer, so the length of that table shifts the songs generated after it.
            if (c == 0 && n < static_cast<int>(std::size(kHardCases))) {
                song.name = kHardCases[n].name;
                song.singer = kHardCases[n].singer;
            } else {
                song.name = std::string(kWords[next() % std::size(kWords)]) +
                            kWords[next() % std::size(kWords)] + kKinds[next() % std::size(kKinds)];
                song.singer = kSingers[next() % std::size(kSingers)];
            }
            // The length is the audio file's own; the draw it once took is still
            // made so that the names and play counts after it stay as they were.
            (void)next();
            // Worked out from the id alone, so the page shows the length that the audio for this
            // id will have.
            song.duration = durationText(songSeconds(song.id));
            song.playCount = std::to_string(100 + next() % 90000);
            songs.push_back(std::move(song));
        }
        categories_.push_back(std::move(songs));
    }
}

// The reference points into the catalogue, or to a static empty list for an unknown code, so it
// stays valid after the return.
const std::vector<Song>& Catalogue::category(std::string_view code) const {
    static const std::vector<Song> none;
    const auto& codes = categoryCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? none : categories_[static_cast<size_t>(it - codes.begin())];
}

// Matches bytes, so letter case counts. An empty keyword is turned away first because it would be
// found in every name.
std::vector<Song> Catalogue::search(std::string_view keyword) const {
    std::vector<Song> found;
    if (keyword.empty()) return found;
    for (const auto& songs : categories_)
        for (const Song& song : songs)
            if (song.name.find(keyword) != std::string::npos ||
                song.singer.find(keyword) != std::string::npos)
                found.push_back(song);
    return found;
}

// The pointer leads into the catalogue's own list and must not outlive it; null means an unknown
// id.
const Song* Catalogue::find(std::string_view id) const {
    for (const auto& songs : categories_)
        for (const Song& song : songs)
            if (song.id == id) return &song;
    return nullptr;
}

// The name goes in as it is because it is already HTML: escaping "Rock &amp; Roll" here would show
// the reference itself on the page.
std::string songMarkup(const Song& song) {
    return "<li class=\"listItem\"><a class=\"btnPlay\" href=\"javascript:;\" "
           "onclick='jPlaySongWithRid(\"" +
           song.id + "\", \"play\")' title=\"试听\"></a><a href=\"/ring/" + song.id +
           ".html\" target=\"_blank\" class=\"listTex2\">" + song.name +
           "</a><a class=\"btnSwitch\" href=\"javascript:;\" onclick='jPlaySongWithRid(\"" +
           song.id + "\", \"switch\")'></a><a class=\"btnDown\" href=\"/ring/" + song.id +
           ".html\">下载</a><span class=\"listArtist\">" + song.singer +
           "</span><span class=\"listTime\">" + song.duration + "</span><span class=\"listMen\">" +
           song.playCount + "</span></li>";
}

std::string Catalogue::listingPage(std::string_view title, const std::vector<Song>& songs,
                                   int page) const {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        htmlEscape(title) +
        " - 铃声演示站</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n"
        "<script src=\"/static/player.js\"></script>\n</head>\n<body>\n<div class=\"header\">\n"
        "<div class=\"logo\"><a href=\"/\">铃声演示站</a></div>\n<ul class=\"nav\">\n";
    const auto& codes = categoryCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        html += "<li><a href=\"/home/detail_" + codes[i] + "_1_30.html\">" + kCategoryTitles[i] +
                "</a></li>\n";
    html += "</ul>\n</div>\n<div class=\"main\">\n<h2>" + htmlEscape(title) +
            "</h2>\n<ul class=\"songList\">\n";
    // Page 4 of 100 songs starts at 90 and shows the last ten. A page below 1 starts at the end of
    // the list and so shows none, which also keeps a negative number out of the unsigned product.
    const size_t first = page >= 1 ? static_cast<size_t>(page - 1) * kSongsPerPage : songs.size();
    for (size_t i = first; i < songs.size() && i < first + kSongsPerPage; ++i)
        html += songMarkup(songs[i]) + "\n";
    html += "</ul>\n<div class=\"pager\">第 " + std::to_string(page) +
            " 页</div>\n</div>\n<div class=\"footer\">\n<p>演示内容，仅供测试。</p>\n"
            "<p>&copy; 铃声演示站</p>\n</div>\n</body>\n</html>\n";
    return html;
}

std::string categoryTitle(std::string_view code) {
    const auto& codes = categoryCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? std::string("未知分类")
                             : kCategoryTitles[static_cast<size_t>(it - codes.begin())];
}

}  // namespace demo
