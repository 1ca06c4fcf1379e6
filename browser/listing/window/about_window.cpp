/*
 * Builds the About window and runs it as a modal dialog. The constructor lays out a painted
 * banner, three labels and a box of four site buttons. Captions are read from the settings once,
 * at construction, while the address behind the banner and each site button is read at the click.
 * openAboutWindow keeps the window on its stack and runs a nested event loop until a close request
 * ends it.
 */
#include "browser/listing/window/about_window.h"

#include "browser/listing/settings.h"
#include "browser/shared/desktop.h"
#include "exui/placement.h"
#include "exui/qtext.h"
#include "exui/skin.h"

#include <QApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace shell {
namespace {

using namespace platform::literals;
using listing::Setting;

// The banner: the program's name over a gradient, drawn here.
QPixmap bannerPicture() {
    // The same size as the banner's picture box in the constructor.
    QPixmap picture(459, 120);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 459, 120);
    gradient.setColorAt(0, QColor(0x2a, 0x66, 0xb5));
    gradient.setColorAt(1, QColor(0x5f, 0xb0, 0xe8));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    // Six rings round one centre, with radii 20, 36, 52, 68, 84 and 100; those past 60 run off the
    // top and bottom of the picture, which is 120 high.
    for (int i = 0; i < 6; ++i) painter.drawEllipse(QPoint(380, 60), 20 + 16 * i, 20 + 16 * i);
    QFont title(exui::uiFontFamily());
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(24, 14, 400, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quorvel"));
    QFont subtitle(exui::uiFontFamily());
    subtitle.setPixelSize(16);
    painter.setFont(subtitle);
    painter.drawText(QRect(26, 64, 400, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     exui::qstr(aboutBannerSubtitle()));
    return picture;
}

}  // namespace

platform::Text aboutBannerSubtitle() { return "手机铃声浏览与下载工具 "_gbk + QUORVEL_VERSION; }

platform::Text aboutNotice() {
    return "本软件为免费工具，仅供个人学习交流使用。软件中展示和下载的铃声均来自第三方网站，其版权归原权利人所有，请勿用于商业用途。"_gbk;
}

AboutWindow::AboutWindow() {
    setObjectName(exui::qstr("关于窗口"_gbk));
    setTitle("关于本软件"_gbk);
    setSkinCaption("关于本软件"_gbk);
    setFixedSize(480, 299);
    move(50, 50);
    closesOnEscape = true;

    banner = new exui::PictureBox(this, "图片框EX1"_gbk, {10, 32, 459, 120});
    banner->setPixmap(bannerPicture());
    // Named as what a click on it does, as a link is.
    banner->setAccessibleName(exui::qstr("Quorvel 主页"_gbk));
    banner->onLeftButtonDown = [] { openLink(listing::setting(Setting::homePageAddress)); };
    contactLine = new exui::Label(this, "标签EX3"_gbk, {30, 158, 264, 26},
                                  listing::setting(Setting::contactLine));
    emailLine = new exui::Label(this, "标签EX2"_gbk, {30, 188, 264, 26},
                                listing::setting(Setting::emailLine));
    notice = new exui::Label(this, "标签EX1"_gbk, {13, 218, 299, 70}, aboutNotice());
    notice->setWrapping(true);
    otherSites = new exui::GroupBox(this, "分组框EX1"_gbk, {320, 157, 149, 131}, "其他网站"_gbk);
    // Places are relative to the group box, and row i becomes siteButtons[i].
    const struct {
        const platform::Text& name;
        QRect place;
        Setting caption, address;
    } sites[] = {
        {"按钮EX1"_gbk, {10, 19, 128, 24}, Setting::otherSiteCaption1, Setting::otherSiteAddress1},
        {"按钮EX2"_gbk, {10, 46, 128, 24}, Setting::otherSiteCaption2, Setting::otherSiteAddress2},
        {"按钮EX3"_gbk, {10, 73, 128, 24}, Setting::otherSiteCaption3, Setting::otherSiteAddress3},
        {"按钮EX4"_gbk, {10, 101, 128, 24}, Setting::otherSiteCaption4, Setting::otherSiteAddress4},
    };
    for (size_t i = 0; i < 4; ++i) {
        siteButtons[i] = new exui::Button(otherSites, sites[i].name, sites[i].place,
                                          listing::setting(sites[i].caption));
        // A copy for the handler: sites is gone once the constructor returns, before a click can
        // come.
        const Setting address = sites[i].address;
        connect(siteButtons[i], &QPushButton::clicked, this,
                [address] { openLink(listing::setting(address)); });
    }
}

void openAboutWindow() {
    AboutWindow window;
    // Set before show(), since a change of modality has no effect on a window that is already
    // visible.
    window.setWindowModality(Qt::ApplicationModal);
    // Over the window whose button opened it.
    exui::placeWindow(window, QApplication::activeWindow());
    // exec() handles events here until the close request calls quit(), so the local window lives
    // as long as it is on screen.
    QEventLoop loop;
    window.onCloseRequest = [&loop] {
        loop.quit();
        return true;
    };
    window.show();
    loop.exec();
}

}  // namespace shell
