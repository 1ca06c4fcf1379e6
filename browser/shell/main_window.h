// The main window of Quorvel: its form, with every control at its place.
#pragma once

#include "exui/skin_window.h"

namespace shell {

class MainWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    MainWindow();
};

}  // namespace shell
