/*
 * Carries out the song list's actions on the song of the selected row. An action asks the session
 * for that song at the moment it runs, stops if there is none, and then looks up the song's audio
 * address and waits for the answer in place. The address ends up with the downloader, the outside
 * browser, the preview window or the ringtone maker. connectSongMenu binds all this to the list
 * and its menu by reference, so the window and the session must outlive the bindings.
 */
#include "browser/listing/window/song_menu.h"

#include "browser/listing/song_service.h"
#include "browser/listing/window/address_lookup.h"
#include "browser/listing/window/main_window.h"
#include "browser/listing/window/preview_window.h"
#include "browser/listing/window/song_player.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/shared/desktop.h"
#include "exui/placement.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/places.h"

#include <filesystem>
#include <optional>

namespace shell {
namespace {

using listing::ListingSession;
using listing::Song;

std::optional<Song> selectedSong(MainWindow& window, const ListingSession& session) {
    return session.songOfRow(window.songListView->selectedRow());
}

}  // namespace

void onSongListMenuEvent(MainWindow& window, const ListingSession& session, int /*x*/, int /*y*/) {
    // Without a song the menu stays shut, as its items would do nothing.
    if (!selectedSong(window, session)) return;
    window.songMenu->exec(window.songListView->menuAnchor());
}

void downloadSelectedSong(MainWindow& window, const ListingSession& session) {
    const std::optional<Song> song = selectedSong(window, session);
    if (!song) return;
    const Text address = lookUpAudioAddress(song->id);
    startProgram(listing::downloaderPath(),
                 platform::downloadArguments(listing::downloadRequestFor(song->name, address)));
}

void openSelectedSongAddress(MainWindow& window, const ListingSession& session) {
    const std::optional<Song> song = selectedSong(window, session);
    if (!song) return;
    openOutsideAddress(lookUpAudioAddress(song->id));
}

void previewSelectedSong(MainWindow& window, const ListingSession& session) {
    const std::optional<Song> song = selectedSong(window, session);
    if (!song) return;
    const Text audio = lookUpAudioAddress(song->id);
    PreviewWindow& preview = *window.previewWindow;
    // The address goes in before the window shows: a close lets the browser go, and setAddress
    // makes a new one.
    preview.setAddress(listing::playerAddress(audio));
    preview.setSkinCaption("【"_gbk + song->name + "】铃声试听"_gbk);
    // Beside the main window the first time; where it was after that.
    if (!preview.placed) {
        // Kept in the preview window, which a close merely hides, so the user's own placing
        // survives.
        preview.placed = true;
        exui::placeWindow(preview, &window, exui::Placing::beside);
    }
    preview.show();
}

void makeRingtoneOfSelectedSong(MainWindow& window, const ListingSession& session) {
    const std::optional<Song> song = selectedSong(window, session);
    if (!song) return;
    const Text address = lookUpAudioAddress(song->id);
    if (address.empty()) return;
    const platform::DownloadRequest request = listing::downloadRequestFor(song->name, address);
    // Built from the same request the downloader is given, so the file looked for bears the name
    // asked for.
    const std::filesystem::path file =
        platform::downloadDir() / platform::systemName(request.fileName);
    // With an error code the check does not throw; a check that fails counts as no file, and the
    // download starts.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        startProgram(listing::downloaderPath(), platform::downloadArguments(request));
    // The downloader has at most been started by now, so the file may not be there yet.
    openMakerWindowWhenFetched(file, platform::gbkToUtf8(song->name), &window);
}

void connectSongMenu(MainWindow& window, const ListingSession& session) {
    window.songListView->onMenuEvent = [&window, &session](int x, int y) {
        onSongListMenuEvent(window, session, x, y);
    };
    // Enter or a double click on a song previews it.
    window.songListView->onActivated = [&window, &session] {
        previewSelectedSong(window, session);
    };
    // Space plays the selected song without a web page; Escape stops it.
    auto* player = new SongPlayer(*window.songListView, session);
    // The player is a child of the list, which deletes it; the callbacks can hold the bare
    // pointer.
    window.songListView->onPlayKey = [player] { player->onPlayKey(); };
    window.songListView->onStopKey = [player] { player->stop(); };
    // Bound by index: 0 downloads, 1 opens the address, 2 previews. A new order of songMenuItems
    // has to be followed here.
    QObject::connect(window.songMenuItems[0], &QAction::triggered, &window,
                     [&window, &session] { downloadSelectedSong(window, session); });
    QObject::connect(window.songMenuItems[1], &QAction::triggered, &window,
                     [&window, &session] { openSelectedSongAddress(window, session); });
    QObject::connect(window.songMenuItems[2], &QAction::triggered, &window,
                     [&window, &session] { previewSelectedSong(window, session); });
    QObject::connect(window.makeRingtoneItem, &QAction::triggered, &window,
                     [&window, &session] { makeRingtoneOfSelectedSong(window, session); });
}

}  // namespace shell
