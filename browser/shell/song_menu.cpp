/*
 * Turns events on the song list into actions on its selected row. connectSongMenu sets the list's
 * handlers and connects the menu items; each action then reads the song's id or name from the row,
 * and lookUpAudioAddress turns the id into an audio address. That address goes on to the
 * downloader, the desktop, the preview window or the ringtone maker. The menu event and the
 * activation handler check that a song is selected, because the actions themselves read the
 * selected row without a check.
 */
#include "browser/shell/song_menu.h"

#include "browser/listing/song_service.h"
#include "browser/shell/address_lookup.h"
#include "browser/shell/desktop.h"
#include "browser/shell/main_window.h"
#include "browser/shell/maker_window.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/song_player.h"
#include "platform/files.h"
#include "platform/places.h"

#include <filesystem>

namespace shell {
namespace {

// A row holds a song only when it holds its id: a row without one (the list
// is being filled) offers no song actions.
bool aSongIsSelected(exui::ListView& list) {
    const int row = list.selectedRow();
    // The -1 test comes first, so that cell is not asked about a row that does not exist.
    return row != -1 && !list.cell(row, listing::kIdColumn).empty();
}

}  // namespace

void onSongListMenuEvent(MainWindow& window, int /*x*/, int /*y*/) {
    if (!aSongIsSelected(*window.songListView)) return;
    // The menu's place comes from the list's own anchor; the event's x and y are not used.
    window.songMenu->exec(window.songListView->menuAnchor());
}

void downloadSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text songId = list.cell(list.selectedRow(), listing::kIdColumn);
    const Text address = lookUpAudioAddress(songId);
    const Text songName = list.cell(list.selectedRow(), listing::kNameColumn);
    startProgram(listing::downloaderPath(),
                 platform::downloadArguments(listing::downloadRequestFor(songName, address)));
}

void openSelectedSongAddress(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text address = lookUpAudioAddress(list.cell(list.selectedRow(), listing::kIdColumn));
    openOutsideAddress(address);
}

void previewSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text songId = list.cell(list.selectedRow(), listing::kIdColumn);
    const Text audio = lookUpAudioAddress(songId);
    PreviewWindow& preview = *window.previewWindow;
    preview.setAddress(listing::playerAddress(audio));
    const Text songName = list.cell(list.selectedRow(), listing::kNameColumn);
    preview.setSkinCaption("【"_gbk + songName + "】铃声试听"_gbk);
    preview.show();
}

void makeRingtoneOfSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text songName = list.cell(list.selectedRow(), listing::kNameColumn);
    const Text address = lookUpAudioAddress(list.cell(list.selectedRow(), listing::kIdColumn));
    // Without an address the action ends here, even when the file has been downloaded before.
    if (address.empty()) return;
    const platform::DownloadRequest request = listing::downloadRequestFor(songName, address);
    // Built from the request's own file name, so that the maker waits for the same name that the
    // downloader is given.
    const std::filesystem::path file =
        platform::downloadDir() / platform::systemName(request.fileName);
    // With an error_code the test does not throw: a path that cannot be examined counts as no
    // file, and the download starts.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        startProgram(listing::downloaderPath(), platform::downloadArguments(request));
    openMakerWindowWhenFetched(file, songName);
}

void connectSongMenu(MainWindow& window) {
    window.songListView->onMenuEvent = [&window](int x, int y) {
        onSongListMenuEvent(window, x, y);
    };
    // Enter or a double click on a song previews it.
    window.songListView->onActivated = [&window] {
        // Activation does not pass through the menu, so it needs its own check for a song.
        if (aSongIsSelected(*window.songListView)) previewSelectedSong(window);
    };
    // Space plays the selected song without a web page; Escape stops it.
    auto* player = new SongPlayer(*window.songListView);
    window.songListView->onPlayKey = [player] { player->onPlayKey(); };
    window.songListView->onStopKey = [player] { player->stop(); };
    // Items are bound by index, so songMenuItems must keep the order download, open, preview. With
    // the window as context object, Qt drops these connections when the window is destroyed.
    QObject::connect(window.songMenuItems[0], &QAction::triggered, &window,
                     [&window] { downloadSelectedSong(window); });
    QObject::connect(window.songMenuItems[1], &QAction::triggered, &window,
                     [&window] { openSelectedSongAddress(window); });
    QObject::connect(window.songMenuItems[2], &QAction::triggered, &window,
                     [&window] { previewSelectedSong(window); });
    QObject::connect(window.makeRingtoneItem, &QAction::triggered, &window,
                     [&window] { makeRingtoneOfSelectedSong(window); });
}

}  // namespace shell
