/*
 * Sets up the pages of the demo site on an HTTP server. A client goes from a listing page to a
 * song's id, asks the address service for that id, and fetches the audio from the address it
 * answers. The service and the audio route both check the id against the catalogue first. The
 * remaining routes are a player page and small fixed pages built by simplePage.
 */
#include "server.h"

#include "catalogue.h"
#include "song_audio.h"

namespace demo {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Title and body go in unescaped, so that a body may carry markup. Callers must escape text that
// comes from a request.
std::string simplePage(std::string_view title, std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
           std::string(title) + "</title></head><body><h1>" + std::string(title) + "</h1><p>" +
           std::string(body) + "</p></body></html>\n";
}

// The answered address uses the host and port by which the client reached the server, so it works
// from where the client is.
std::string hostOf(const httplib::Request& request) {
    const std::string host = request.get_header_value("Host");
    return host.empty() ? std::string("127.0.0.1") : host;
}

}  // namespace

// The handlers keep a reference to the catalogue, which must therefore live as long as the server
// handles requests.
void addRoutes(httplib::Server& server, const Catalogue& catalogue) {
    // Listing pages: /home/detail_<code>_<page>_30.html, and the search under code 0
    // with ?search=<UTF-8 keyword>.
    server.Get(R"(/home/detail_(\d+)_(\d+)_30\.html)", [&catalogue](const httplib::Request& request,
                                                                    httplib::Response& response) {
        const std::string code = request.matches[1];
        // The pattern ensures at least one digit, and keeping six at most holds the value within
        // an int: "12345678901" is read as 123456.
        const int page = std::stoi(request.matches[2].str().substr(0, 6));
        // A search covers the whole catalogue, so the code in the path is ignored. A search that
        // finds nothing still gets a normal page with an empty list.
        if (request.has_param("search")) {
            const std::string keyword = request.get_param_value("search");
            response.set_content(
                catalogue.listingPage("搜索：" + keyword, catalogue.search(keyword), page), kHtml);
            return;
        }
        const auto& songs = catalogue.category(code);
        // Known categories always hold songs, so an empty list means an unknown code. A page
        // number past the end is no error and gives an empty page.
        if (songs.empty()) {
            response.status = 404;
            response.set_content(simplePage("404", "没有这个分类。"), kHtml);
            return;
        }
        response.set_content(catalogue.listingPage(categoryTitle(code), songs, page), kHtml);
    });

    // The download-address service answers the address of a song's audio file.
    server.Get("/ringweb/ringweb.php",
               [&catalogue](const httplib::Request& request, httplib::Response& response) {
                   const std::string id = request.get_param_value("rid");
                   if (request.get_param_value("type") != "geturl" ||
                       request.get_param_value("act") != "down" || catalogue.find(id) == nullptr) {
                       // A refusal is an empty body with the usual success status, so the client
                       // has to look at the body.
                       response.set_content("", "text/plain");
                       return;
                   }
                   // This path must match the audio route below.
                   response.set_content("http://" + hostOf(request) + "/ring/" + id + "." +
                                            extensionOf(songFormat(id)),
                                        "text/plain");
               });

    // Every song's audio is served in both formats; HEAD and Range requests
    // are answered from the same bytes.
    server.Get(R"(/ring/(\d+)\.(mp3|wav))",
               [&catalogue](const httplib::Request& request, httplib::Response& response) {
                   const std::string id = request.matches[1];
                   // The pattern lets only the two endings through, so what is not mp3 is wav.
                   const AudioFormat format =
                       request.matches[2] == "mp3" ? AudioFormat::mp3 : AudioFormat::wav;
                   // Checked before the cache is asked, so no audio is made for ids outside the
                   // catalogue.
                   if (catalogue.find(id) == nullptr) {
                       response.status = 404;
                       return;
                   }
                   const auto audio = songAudioCache().get(id, format);
                   // An empty result stands for a failed encoding, as encodeMp3 reports it.
                   if (audio->empty()) {
                       response.status = 500;
                       response.set_content("the audio could not be made\n", "text/plain");
                       return;
                   }
                   response.set_header("Accept-Ranges", "bytes");
                   response.set_content(*audio, contentTypeOf(format));
               });

    // The player page takes the audio address in "src" and plays it.
    server.Get("/cmp4/play.swf", [](const httplib::Request& request, httplib::Response& response) {
        const std::string src = request.get_param_value("src");
        // rfind from position 0 tests only the start of the text. Other schemes and a missing
        // address get the message instead of a player.
        const bool playable = src.rfind("http://", 0) == 0 || src.rfind("https://", 0) == 0;
        std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>player</title>"
            "<style>body{margin:0;background:#1d2b3a;color:#fff;font:12px sans-serif}"
            "audio{width:100%}</style></head><body>";
        // The address stands inside a quoted attribute, where an unescaped quote would end it.
        html += playable ? "<audio controls autoplay src=\"" + htmlEscape(src) + "\"></audio>"
                         : std::string("<p>没有可播放的地址</p>");
        html += "</body></html>\n";
        response.set_content(html, kHtml);
    });
    server.Get("/cmp4/0.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "text/plain");
    });

    server.Get(R"(/maker/.*)", [](const httplib::Request& request, httplib::Response& response) {
        // The path is the client's text, and simplePage would write it as it is.
        response.set_content(simplePage("Zentora", "演示页面：" + htmlEscape(request.path)), kHtml);
    });
    server.Get(R"(/portal/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(simplePage("网址导航", "演示用的网址导航首页。"), kHtml);
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            simplePage("铃声演示站", "<a href=\"/home/detail_0_1_30.html\">最新铃声</a>"), kHtml);
    });
}

}  // namespace demo
