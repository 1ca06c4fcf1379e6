// The song list's context menu: hand a song to the downloader, open its audio
// address in the browser, or preview it.
#pragma once

namespace shell {

class MainWindow;

void onSongListMenuEvent(MainWindow& window, int x, int y);
void downloadSelectedSong(MainWindow& window);
void openSelectedSongAddress(MainWindow& window);
void previewSelectedSong(MainWindow& window);
// Opens the ringtone maker on the song's file in the download folder, first
// fetched by Download when it is not there.
void makeRingtoneOfSelectedSong(MainWindow& window);

// Binds the song list's menu event and the menu's items.
void connectSongMenu(MainWindow& window);

}  // namespace shell
