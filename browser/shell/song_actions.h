// The song list's context menu: hand a song to the downloader, open its audio
// address in the browser, or preview it; and the download-address service.
#pragma once

#include "platform/text.h"

#include <vector>

namespace shell {

class MainWindow;

// The service's address before the song id: "http://", its host, and the
// fixed path and query.
[[nodiscard]] platform::Text downloadAddressService();

// Asks the download-address service for a song's audio address: the answer's
// bytes up to its first zero byte, as they are; empty when the request fails.
[[nodiscard]] platform::Text resolveDownloadAddress(const platform::Text& songId);

// What follows the last occurrence of the separator; empty when it does not occur.
[[nodiscard]] platform::Text textAfterLast(const platform::Text& text, const platform::Text& separator);

// The song's name, ".", and the extension, with every character that a file
// name cannot hold replaced by "_" (character by character over GBK).
[[nodiscard]] platform::Text ringtoneFileName(const platform::Text& songName,
                                              const platform::Text& extension);

// The command line handed to Download: its path, the file name and the
// address, each in double quotes; double quotes inside the address go.
[[nodiscard]] platform::Text downloaderCommandLine(const platform::Text& downloaderPath,
                                                   const platform::Text& fileName,
                                                   const platform::Text& address);

// programDir followed by "/Download".
[[nodiscard]] platform::Text downloaderPath();

void onSongListMenuEvent(MainWindow& window, int x, int y);
void downloadSelectedSong(MainWindow& window);
void openSelectedSongAddress(MainWindow& window);

// Binds the song list's menu event, the menu's items and the link buttons.
void connectSongActions(MainWindow& window);

}  // namespace shell
