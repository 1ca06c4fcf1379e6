// A ringtone from a song the user has: the maker opened on files of the
// user's own, from the file chooser 添加歌曲…, from files dropped on a window,
// and from Quorvel's command line. Each file is looked at first (a local
// file, readable, a song or a video with sound); one that is not is said in
// the words of the window it came to, and opens nothing. The song stays
// where it is and is only read; the ringtone goes into 手机铃声/.
#pragma once

#include "browser/ringtones/song_file.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QFileDialog;
class QWidget;

namespace shell {

// Says why files were not opened (one line each), in a window's own words.
using SaySongRefusal = std::function<void(const QString& lines)>;

// Opens the maker on each place that is a song, centred over `over`; the
// others are said through `say`, together. True when any maker opened.
bool openSongPlaces(const std::vector<ringtones::NamedPlace>& places, QWidget* over,
                    const SaySongRefusal& say);

// 添加歌曲…: the desktop's file chooser (Qt's, through the portal where one
// runs) over `over`, for audio and video files, several at once; each song
// chosen opens the maker. Returns the dialog, which deletes itself when done.
QFileDialog* chooseSongs(QWidget* over, const SaySongRefusal& say);

// Lets `window` take files dropped on it: each opens the maker; what is
// not a local song or video is said through `say`.
void acceptSongDrops(QWidget& window, SaySongRefusal say);

// Loads the maker's module off the UI thread now rather than at the first
// song dropped on `window` (one that takes drops); a drag of files coming
// in does it too.
void loadMakerSoon(QWidget& window);

// The main window's part: its drops, said in a box of its own.
void connectSongFiles(QWidget& window);
// The files a start named (or handed on from a later start): a maker on
// each, raised; with none, the main window is raised.
void openStartPlaces(QWidget& window, const std::vector<ringtones::NamedPlace>& places);

// 添加歌曲… over the main window, raised, its refusals in a box of its own.
void chooseSongsOver(QWidget& window);

// A non-modal box over `window` with its title, a lead line and the lines.
void showSongRefusal(QWidget& window, const QString& title, const QString& lead,
                     const QString& lines);

// The file patterns and types the chooser offers (the decoder's formats).
[[nodiscard]] const QStringList& songMimeTypes();

}  // namespace shell
