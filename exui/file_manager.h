// Opening things on the desktop: an address or a folder with the desktop's
// opener, a downloaded file selected in its folder by the file manager. Each
// says whether it worked, so that a minimal desktop (no file manager, no web
// browser) gets a box that says so instead of a click that does nothing.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>

namespace exui {

// The file: address of a path, its own bytes percent-encoded, so that a name
// that is not UTF-8 still names the same file.
[[nodiscard]] QUrl fileAddress(const std::filesystem::path& path);

// Called once, on the UI thread, with whether the desktop opened it.
using Opened = std::function<void(bool opened)>;

// Hands the address to the desktop's opener (xdg-open, found on PATH), which
// starts the program the desktop has for it. False when there is no opener
// or it fails (its exit status: no program for the address, or that program
// failed). An opener still busy after a few seconds counts as opened: on a
// plain desktop it runs the program it starts to that program's end.
void openOnDesktop(const QUrl& address, Opened answered = {});

// The same, waiting for the opener's answer a few seconds at most.
[[nodiscard]] bool openOnDesktopAndWait(const QUrl& address);

enum class ShownBy { fileManager, folder, nothing };

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// to show the file, when one owns that name on the bus or can be started for
// it; otherwise, or when the call fails, opens the file's folder with the
// desktop's opener. Waits for their answers a few seconds at most. Nothing
// when neither could show it.
ShownBy showInFileManager(const std::filesystem::path& file,
                          const QDBusConnection& bus = QDBusConnection::sessionBus());

// The same without waiting, for a window that goes on: the folder opens when
// the file manager's answer, once it comes, is a failure; `answered` learns
// whether either showed it.
void showInFileManagerLater(const std::filesystem::path& file,
                            const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            Opened answered = {});

// The box that says what the desktop could not open (`text`), with the path
// or address in a field that can be selected and a button 复制 that puts it
// on the clipboard; the box stays open until its OK. Over the window it
// belongs to; modal to it. `wait`: returns once the box is closed, else at once.
void showUnopened(const QString& text, const QString& target, QWidget* belongsTo, bool wait);

}  // namespace exui
