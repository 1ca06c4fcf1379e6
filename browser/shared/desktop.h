// What Quorvel asks of the desktop: opening an address in the default web
// browser, a folder or a file in the file manager, and starting another
// program. What the desktop cannot open (a minimal desktop, without a web
// browser or a file manager) is said in a box, with the address or the path
// to copy.
#pragma once

#include "platform/text.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace shell {

// Hands the address unchanged to the desktop's opener (xdg-open), which
// starts the user's browser.
void openLink(const platform::Text& address);

// Opens an address that came from outside only when it is an http, https or
// ftp address: any other scheme could start whatever program is registered
// for it. An empty address opens nothing.
void openOutsideAddress(const platform::Text& address);

// Starts a program with its arguments, detached.
void startProgram(const std::filesystem::path& program,
                  const std::vector<platform::Text>& arguments);

// Opens a folder in the desktop's file manager (its default handler).
void openFolder(const std::filesystem::path& folder);

// Shows a file selected in the file manager: the freedesktop FileManager1
// ShowItems call over D-Bus where a file manager offers it, else its folder.
void showInFileManager(const std::filesystem::path& file);

// The seams behind them, for tests that record instead of acting.
struct Desktop {
    std::function<void(const platform::Text& address)> open;
    std::function<void(const std::filesystem::path& program,
                       const std::vector<platform::Text>& arguments)>
        start;
    std::function<void(const std::filesystem::path& folder)> openFolder;
    std::function<void(const std::filesystem::path& file)> showFile;
};
Desktop& desktop();

}  // namespace shell
