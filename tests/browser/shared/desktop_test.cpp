// The seam to the desktop, with its opener recorded, and what the desktop
// cannot open said in a box with the address or the path to copy.
#include "browser/shared/desktop.h"
#include "fake_opener.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

TEST(OutsideAddresses, OnlyWebAndFtpAddressesAreOpened) {
    std::vector<platform::Text> opened;
    const auto saved = shell::desktop().open;
    shell::desktop().open = [&](const platform::Text& address) { opened.push_back(address); };
    for (const char* address :
         {"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav", "", "file:///etc/passwd",
          "javascript:alert(1)", "mailto:a@b", "/local/path", "smb://h/x"})
        shell::openOutsideAddress(platform::Text::fromGbkBytes(address));
    shell::desktop().open = saved;
    EXPECT_EQ(opened,
              (std::vector<platform::Text>{"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav"}));
}

// The real desktop seam on a desktop of the test's own: no session bus (so no
// file manager on it) and a fake opener.
class Unopened : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        static int argc = 1;
        static char name[] = "desktop_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    static QDialog* visibleBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(widget);
                box && box->objectName() == QStringLiteral("unopenedBox") && box->isVisible())
                return box;
        return nullptr;
    }

    // The box's target, once the opener has answered (its process is gone,
    // and the answer was handled); none when it answered without a box.
    static std::optional<QString> boxTarget() {
        QElapsedTimer waited;
        waited.start();
        bool settled = false;
        while (waited.elapsed() < 10000) {
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
            if (QDialog* box = visibleBox()) {
                const QString target =
                    box->findChild<QLineEdit*>(QStringLiteral("unopenedTarget"))->text();
                box->accept();
                QApplication::processEvents();
                return target;
            }
            if (settled) return std::nullopt;
            settled = app_->findChildren<QProcess*>().isEmpty();
        }
        return std::nullopt;
    }

    static QApplication* app_;
};
QApplication* Unopened::app_ = nullptr;

TEST_F(Unopened, WhatTheDesktopCannotOpenIsSaidWithItsPathOrAddress) {
    const std::filesystem::path folder = "/home/u/铃声下载目录";
    const std::filesystem::path file = folder / "晨曦花开DJ版 (2).mp3";
    const struct {
        const char* what;
        std::function<void()> ask;
        QString target;
    } cases[] = {
        {"a folder", [&] { shell::openFolder(folder); }, QString::fromStdString(folder.string())},
        {"a file", [&] { shell::showInFileManager(file); }, QString::fromStdString(file.string())},
        {"an address",
         [] { shell::openLink(platform::Text::fromGbkBytes("http://example.com/ring/1.mp3")); },
         QStringLiteral("http://example.com/ring/1.mp3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const testsupport::FakeOpener failing(3);
            c.ask();
            EXPECT_EQ(boxTarget(), c.target);
            EXPECT_EQ(failing.opened().size(), 1u);
        }
        {
            const testsupport::FakeOpener none(std::nullopt);
            c.ask();
            EXPECT_EQ(boxTarget(), c.target);
        }
        {
            // An opener that opens it: no box.
            const testsupport::FakeOpener opening(0);
            c.ask();
            EXPECT_EQ(boxTarget(), std::nullopt);
            EXPECT_EQ(opening.opened().size(), 1u);
        }
    }
}

}  // namespace
