/*
 * Builds the about window and runs it as a blocking dialog. The constructor draws the banner,
 * fills the labels from the settings and the fixed notice, and ties the banner and four site
 * buttons to addresses that are opened on a click. openAboutWindow creates a new window each time
 * and returns only once it has been closed.
 */
#include "browser/shell/about_window.h"

#include "browser/shell/desktop.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "platform/settings.h"

#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace shell {
namespace {

// The banner: the program's name over a gradient, drawn here.
QPixmap bannerPicture() {
    // The same size as the picture box that shows it; the gradient's end point and the places of
    // the text below are laid out for these 459 by 120 pixels.
    QPixmap picture(459, 120);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 459, 120);
    gradient.setColorAt(0, QColor(0x2a, 0x66, 0xb5));
    gradient.setColorAt(1, QColor(0x5f, 0xb0, 0xe8));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    // Six rings around (380, 60) with radii 20, 36, 52, 68, 84 and 100. From 68 on they reach past
    // the 120 pixel height and are cut off at the edge.
    for (int i = 0; i < 6; ++i) painter.drawEllipse(QPoint(380, 60), 20 + 16 * i, 20 + 16 * i);
    QFont title(exui::uiFontFamily());
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(24, 14, 400, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
    QFont subtitle(exui::uiFontFamily());
    subtitle.setPixelSize(16);
    painter.setFont(subtitle);
    painter.drawText(QRect(26, 64, 400, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     exui::qstr("手机铃声浏览与下载工具 1.0"));
    return picture;
}

}  // namespace

platform::Text aboutNotice() {
    return "本软件为免费工具，仅供个人学习交流使用。软件中展示和下载的铃声"
           "均来自第三方网站，其版权归原权利人所有，请勿用于商业用途。";
}

AboutWindow::AboutWindow() {
    setObjectName(exui::qstr("关于窗口"));
    setTitle("关于本软件");
    setSkinCaption("关于本软件");
    setFixedSize(480, 299);
    move(50, 50);

    banner = new exui::PictureBox(this, "图片框EX1", {10, 32, 459, 120});
    banner->setPixmap(bannerPicture());
    banner->setAccessibleName(QStringLiteral("Quorvel"));
    // The address is read from the settings at the click, whereas the label texts below are read
    // once, as the window is built.
    banner->onLeftButtonDown = [] { openLink(platform::setting(platform::Setting::homePageAddress)); };
    contactLine = new exui::Label(this, "标签EX3", {30, 158, 264, 26},
                                  platform::setting(platform::Setting::contactLine));
    emailLine = new exui::Label(this, "标签EX2", {30, 188, 264, 26},
                                platform::setting(platform::Setting::emailLine));
    notice = new exui::Label(this, "标签EX1", {13, 218, 299, 70}, aboutNotice());
    notice->setWordWrap(true);
    otherSites = new exui::GroupBox(this, "分组框EX1", {320, 157, 149, 131}, "其他网站");
    // One row a button: its name, its place within the group box, and the settings that hold its
    // caption and address. The row's index is also the index in siteButtons, so the loop's count
    // of 4 has to follow the number of rows.
    static const struct {
        const char* name;
        QRect place;
        platform::Setting caption, address;
    } sites[] = {
        {"按钮EX1", {10, 19, 128, 24}, platform::Setting::otherSiteCaption1, platform::Setting::otherSiteAddress1},
        {"按钮EX2", {10, 46, 128, 24}, platform::Setting::otherSiteCaption2, platform::Setting::otherSiteAddress2},
        {"按钮EX3", {10, 73, 128, 24}, platform::Setting::otherSiteCaption3, platform::Setting::otherSiteAddress3},
        {"按钮EX4", {10, 101, 128, 24}, platform::Setting::otherSiteCaption4, platform::Setting::otherSiteAddress4},
    };
    for (size_t i = 0; i < 4; ++i) {
        siteButtons[i] =
            new exui::Button(otherSites, sites[i].name, sites[i].place, platform::setting(sites[i].caption));
        // Copied by value into the handler, which runs long after this pass of the loop has ended.
        const platform::Setting address = sites[i].address;
        connect(siteButtons[i], &QPushButton::clicked, this,
                [address] { openLink(platform::setting(address)); });
    }
}

void openAboutWindow() {
    AboutWindow window;
    window.setWindowModality(Qt::ApplicationModal);
    // The window lives on the stack, so this local loop has to run until the close request quits
    // it; returning earlier would destroy the window at once.
    QEventLoop loop;
    window.onCloseRequest = [&loop] {
        loop.quit();
        return true;
    };
    window.show();
    loop.exec();
}

void openLink(const platform::Text& address) { openInBrowser(address); }

}  // namespace shell
