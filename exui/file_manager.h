// Showing a downloaded file on the desktop: selected in its folder by the
// file manager, or else its folder opened.
#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <filesystem>

namespace exui {

// The file: address of a path, its own bytes percent-encoded, so that a name
// that is not UTF-8 still names the same file.
[[nodiscard]] QUrl fileAddress(const std::filesystem::path& path);

enum class ShownBy { fileManager, folder };

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// to show the file, when one owns that name on the bus or can be started for
// it; otherwise, or when the call fails, opens the file's folder with the
// desktop's handler of folders. Waits for the file manager's answer a few
// seconds at most.
ShownBy showInFileManager(const std::filesystem::path& file,
                          const QDBusConnection& bus = QDBusConnection::sessionBus());

// The same without waiting for the file manager's answer, for a window that
// goes on: the folder opens when the answer, once it comes, is a failure.
void showInFileManagerLater(const std::filesystem::path& file,
                            const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace exui
