/*
 * Connects the main window's song menu and buttons to their work. Two of the menu items take the
 * selected row's song id and ask a web service for that song's address, then either start the
 * separate downloader program with it or open it outside; the third goes to the preview. The
 * helpers in between build the downloader's file name and command line from the address and the
 * song's name. connectSongActions needs the window's list, menu items and buttons to exist
 * already.
 */
#include "browser/shell/song_actions.h"

#include "browser/listing/url_encode.h"
#include "browser/shell/about_window.h"
#include "browser/shell/desktop.h"
#include "browser/shell/main_window.h"
#include "browser/shell/preview_window.h"
#include "downloader/command_line.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/settings.h"

#include <QCursor>

#include <cstring>

namespace shell {

platform::Text downloadAddressService() {
    return "http://" + platform::setting(platform::Setting::downloadServiceHost) +
           "/ringweb/ringweb.php?type=geturl&act=down&rid=";
}

platform::Text resolveDownloadAddress(const platform::Text& songId) {
    const platform::ByteSet answer = platform::httpGet(downloadAddressService() + listing::queryValueEncode(songId));
    // The answer itself is taken as the address, up to its first zero byte.
    return platform::Text(answer.c_str(), std::strlen(answer.c_str()));
}

platform::Text textAfterLast(const platform::Text& text, const platform::Text& separator) {
    // Bytes are compared exactly; what follows the separator is the last
    // (length of text - length of separator - its 1-based position + 1) bytes.
    const size_t at = separator.empty() ? platform::Text::npos : text.rfind(separator);
    // In "a.b.mp3" the last "." is at 3, so the text from 4 on, "mp3", is returned. Without the
    // separator the result is empty, not the whole text.
    if (at == platform::Text::npos) return {};
    return text.substr(at + separator.size());
}

platform::Text ringtoneFileName(const platform::Text& songName, const platform::Text& extension) {
    const platform::Text name = songName + "." + extension;
    platform::Text out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        // The second byte is copied unchecked because it can have the value of a forbidden
        // character: 0x81 0x5C passes whole, while 0x5C alone is a backslash and becomes "_". A
        // lead byte at the very end has no partner and is copied by itself.
        if (b >= 0x81 && b <= 0xFE && i + 1 < name.size()) {
            // A double-byte character: its second byte is never one of these.
            out.push_back(name[i]);
            out.push_back(name[++i]);
            continue;
        }
        // strchr also finds the closing zero of its string, so without the b != 0 test a zero byte
        // would count as forbidden.
        const bool forbidden = (b >= 0x01 && b <= 0x1F) || (b != 0 && std::strchr("\\/:*?\"<>|", b));
        out.push_back(forbidden ? '_' : name[i]);
    }
    return out;
}

platform::Text downloaderCommandLine(const platform::Text& path, const platform::Text& fileName,
                                     const platform::Text& address) {
    // The address is wrapped in quotes below, and a quote inside it would end that argument early.
    platform::Text unquoted;
    for (char c : address)
        if (c != '"') unquoted.push_back(c);
    return "\"" + path + "\" \"" + fileName + "\" \"" + unquoted + "\"";
}

platform::Text downloaderPath() { return platform::programDir() + "/Download"; }

void onSongListMenuEvent(MainWindow& window, int /*x*/, int /*y*/) {
    // downloadSelectedSong and openSelectedSongAddress use the selected row without checking it,
    // so the menu must not open while there is none.
    if (window.songListView->selectedRow() == -1) return;
    window.songMenu->exec(QCursor::pos());
}

void downloadSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const platform::Text songId = list.cell(list.selectedRow(), 5);
    // The address has to come before the file name, which takes its extension from it.
    const platform::Text address = resolveDownloadAddress(songId);
    const platform::Text songName = list.cell(list.selectedRow(), 1);
    const platform::Text extension = textAfterLast(address, ".");
    const platform::Text fileName = ringtoneFileName(songName, extension);
    const platform::Text program = downloaderPath();
    const platform::Text commandLine = downloaderCommandLine(program, fileName, address);
    // The command line becomes the argument list, which goes to the new
    // process directly, never through a shell.
    startProgram(program, downloader::splitCommandLine(commandLine));
}

void openSelectedSongAddress(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const platform::Text address = resolveDownloadAddress(list.cell(list.selectedRow(), 5));
    openOutsideAddress(address);
}

void connectSongActions(MainWindow& window) {
    window.songListView->onMenuEvent = [&window](int x, int y) { onSongListMenuEvent(window, x, y); };
    // Passing the window as context ends the connection with it, so the captured reference is not
    // used after the window is gone.
    QObject::connect(window.songMenuItems[0], &QAction::triggered, &window,
                     [&window] { downloadSelectedSong(window); });
    QObject::connect(window.songMenuItems[1], &QAction::triggered, &window,
                     [&window] { openSelectedSongAddress(window); });
    QObject::connect(window.songMenuItems[2], &QAction::triggered, &window,
                     [&window] { previewSelectedSong(window); });

    QObject::connect(window.aboutButton, &QPushButton::clicked, &window, [] { openAboutWindow(); });
    const std::pair<exui::Button*, platform::Setting> links[] = {
        {window.moreSoftwareButton, platform::Setting::moreSoftwareAddress},
        {window.supportAuthorButton, platform::Setting::supportAuthorAddress},
        {window.latestVersionButton, platform::Setting::latestVersionAddress},
    };
    // The key is copied into the lambda because links is gone once this function returns; the
    // setting is looked up at each click.
    for (const auto& [button, address] : links)
        QObject::connect(button, &QPushButton::clicked, &window,
                         [address = address] { openLink(platform::setting(address)); });
}

}  // namespace shell
