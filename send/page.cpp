/*
 * Builds the phone's page as one string of HTML with its style inline, so that it needs no further
 * request but for the audio and the download. The file's name goes in twice over, encoded for
 * links and escaped for text, and its ending picks the iPhone advice.
 */
#include "send/page.h"

#include "base/display_text.h"
#include "base/percent_encode.h"
#include "base/utf8_literal.h"

namespace sending {
namespace {

using base::utf8;

bool isM4r(std::string_view name) {
    if (name.size() < 4) return false;
    std::string extension(name.substr(name.size() - 4));
    // Lowers ASCII letters alone, whatever the locale: "TONE.M4R" matches, "tone.mp3" does not.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return extension == ".m4r";
}

}  // namespace

// The page lives at /TOKEN/: its player plays play/NAME, its button
// downloads NAME.
std::string pageOf(const SendFile& file, int64_t durationMs) {
    // The two forms are not interchangeable: percent-encoding keeps a space, quote or # from
    // breaking the link, and escaping keeps < or & from being read as markup.
    const std::string encodedName = base::percentEncoded(file.name());
    const std::string name = htmlEscaped(file.name());
    // An unknown length stays empty, which later drops its label and separator together.
    const std::string duration = durationMs < 0 ? std::string() : base::lengthText(durationMs);
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + name + "</title>\n<style>\n";
    page += "body{font-family:sans-serif;margin:0;padding:24px;background:#f4f6f8;color:#222}\n";
    page +=
        "h1{font-size:1.3em;word-break:break-all}p{color:#555}audio{width:100%;margin:16px 0}\n";
    page += "a.download{display:block;text-align:center;padding:18px;font-size:1.3em;";
    page += "background:#1a73e8;color:#fff;border-radius:12px;text-decoration:none}\n";
    page += "</style></head><body>\n<h1>" + name + "</h1>\n<p>";
    if (!duration.empty()) page += utf8(u8"时长 ") + duration + utf8(u8" · ");
    page += utf8(u8"大小 ") + base::sizeText(file.size()) + "</p>\n";
    // The links are relative, so they resolve under the page's own /TOKEN/ and the token need not
    // be known here.
    page += "<audio controls preload=\"metadata\" src=\"play/" + encodedName + "\"></audio>\n";
    page += "<a class=\"download\" href=\"" + encodedName + "\" download>";
    page += utf8(u8"下载铃声") + "</a>\n<p>";
    page += utf8(u8"Android：下载后在 设置 → 声音 中选为铃声。");
    page += "</p>\n<p>";
    // Only an .m4r can be an iPhone's ringtone: for any other file the page
    // says where one is made instead of how to import this one.
    if (isM4r(file.name()))
        page += utf8(
            u8"iPhone：.m4r 铃声要通过 库乐队（GarageBand）的 共享 → 电话铃声，或通过电脑导入。");
    else
        page += utf8(
            u8"iPhone：iPhone 的铃声要用 .m4r 格式，这个文件不能直接设为铃声；"
            u8"可以在电脑上用 Quorvel 的铃声制作把它做成 .m4r 铃声。");
    page += "</p>\n</body></html>\n";
    return page;
}

}  // namespace sending
