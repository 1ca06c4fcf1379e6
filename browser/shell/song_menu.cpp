#include "browser/shell/song_menu.h"

#include "browser/listing/song_service.h"
#include "browser/shell/desktop.h"
#include "browser/shell/main_window.h"
#include "browser/shell/preview_window.h"

#include <QCursor>

namespace shell {

void onSongListMenuEvent(MainWindow& window, int /*x*/, int /*y*/) {
    if (window.songListView->selectedRow() == -1) return;
    window.songMenu->exec(QCursor::pos());
}

void downloadSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text songId = list.cell(list.selectedRow(), 5);
    const Text address = listing::resolveDownloadAddress(songId);
    const Text songName = list.cell(list.selectedRow(), 1);
    startProgram(listing::downloaderPath(),
                 platform::downloadArguments(listing::downloadRequestFor(songName, address)));
}

void openSelectedSongAddress(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text address = listing::resolveDownloadAddress(list.cell(list.selectedRow(), 5));
    openOutsideAddress(address);
}

void previewSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const Text songId = list.cell(list.selectedRow(), 5);
    const Text audio = listing::resolveDownloadAddress(songId);
    PreviewWindow& preview = *window.previewWindow;
    preview.setAddress(listing::playerAddress(audio));
    const Text songName = list.cell(list.selectedRow(), 1);
    preview.setSkinCaption("【"_gbk + songName + "】铃声试听"_gbk);
    preview.show();
}

void connectSongMenu(MainWindow& window) {
    window.songListView->onMenuEvent = [&window](int x, int y) {
        onSongListMenuEvent(window, x, y);
    };
    QObject::connect(window.songMenuItems[0], &QAction::triggered, &window,
                     [&window] { downloadSelectedSong(window); });
    QObject::connect(window.songMenuItems[1], &QAction::triggered, &window,
                     [&window] { openSelectedSongAddress(window); });
    QObject::connect(window.songMenuItems[2], &QAction::triggered, &window,
                     [&window] { previewSelectedSong(window); });
}

}  // namespace shell
