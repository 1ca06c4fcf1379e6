// The main window's four link buttons: the About window and three pages of
// the maker.
#pragma once

namespace shell {

class MainWindow;

void connectLinks(MainWindow& window);

}  // namespace shell
