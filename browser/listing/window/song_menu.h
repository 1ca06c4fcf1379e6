// The song list's context menu: hand a song to the downloader, open its audio
// address in the browser, or preview it. Each action takes the selected row's
// song from the session; with none (no row, a row of an earlier listing, a
// row without an id) it does nothing.
#pragma once

#include "browser/listing/listing_session.h"

namespace shell {

class MainWindow;

void onSongListMenuEvent(MainWindow& window, const listing::ListingSession& session, int x, int y);
void downloadSelectedSong(MainWindow& window, const listing::ListingSession& session);
void openSelectedSongAddress(MainWindow& window, const listing::ListingSession& session);
void previewSelectedSong(MainWindow& window, const listing::ListingSession& session);
// Opens the ringtone maker on the song's file in the download folder, first
// fetched by Download when it is not there.
void makeRingtoneOfSelectedSong(MainWindow& window, const listing::ListingSession& session);

// Binds the song list's menu event and the menu's items.
void connectSongMenu(MainWindow& window, const listing::ListingSession& session);

}  // namespace shell
