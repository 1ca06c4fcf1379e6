// The About window 关于本软件, whose picture and buttons open pages of the maker.
#pragma once

#include "exui/controls.h"
#include "exui/skin_window.h"
#include "platform/text.h"

#include <array>

namespace shell {

class AboutWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    AboutWindow();

    exui::PictureBox* banner;                  // 图片框EX1
    exui::Label* contactLine;                  // 标签EX3
    exui::Label* emailLine;                    // 标签EX2
    exui::Label* notice;                       // 标签EX1
    exui::GroupBox* otherSites;                // 分组框EX1
    std::array<exui::Button*, 4> siteButtons;  // 按钮EX1 to 按钮EX4 of the group box
};

// The line under the program's name on the banner: what it is, and its version.
[[nodiscard]] platform::Text aboutBannerSubtitle();

// The notice of the About window.
[[nodiscard]] platform::Text aboutNotice();

// Loads a new About window as a modal dialog, owned by no window, and
// returns when the user has closed it.
void openAboutWindow();

}  // namespace shell
