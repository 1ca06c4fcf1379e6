// The About window, opened from the real main window, with the desktop's
// opener recorded.
#include "browser/listing/window/about_window.h"
#include "browser/listing/listing_session.h"
#include "browser/listing/settings.h"
#include "browser/listing/window/main_window.h"
#include "browser/shared/desktop.h"
#include "browser/shell/startup.h"
#include "exui/qtext.h"
#include "main_window_fixture.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using platform::Text;
using shell::MainWindow;
using namespace platform::literals;
using listing::Setting;

using testsupport::text;

// Each test gets a freshly opened main window from the fixture, while the desktop's functions are
// replaced by recorders.
class AboutWindowTest : public QObject, public testsupport::MainWindowFixture {
    Q_OBJECT

    shell::Desktop realDesktop_;
    // Addresses in the order they were opened; the order is part of what is compared.
    std::vector<Text> opened_;

private slots:
    void initTestCase() {
        (void)platform::createDirectory(platform::programDir() / "data");
        // Kept so that cleanup can put the real functions back after each test.
        realDesktop_ = shell::desktop();
    }

    void init() {
        opened_.clear();
        // Replaced before the main window opens, so that no link or program is started on the
        // machine running the tests.
        shell::desktop().open = [this](const Text& address) { opened_.push_back(address); };
        shell::desktop().start = [](const std::filesystem::path&, const std::vector<Text>&) {};
        openMainWindow();
    }

    void cleanup() {
        closeMainWindow();
        // Restored only once the window is closed and its workers have finished.
        shell::desktop() = realDesktop_;
    }

    void theBannerNamesTheProjectVersion() {
        const Text subtitle = shell::aboutBannerSubtitle();
        const Text version = Text(" ") + QUORVEL_VERSION;
        // Demands some text before the version, and keeps the subtraction below from wrapping
        // around.
        QVERIFY(subtitle.size() > version.size());
        QCOMPARE(subtitle.substr(subtitle.size() - version.size()), version);
    }

    void theAboutWindowIsModalAndItsLinksOpen() {
        bool modal = false, inspected = false;
        // The timer is set before the click because the click returns only when the modal window
        // has closed; the checks have to run inside that window's event loop.
        QTimer::singleShot(200, [&] {
            auto* about = qobject_cast<shell::AboutWindow*>(QApplication::activeModalWidget());
            // Leaves inspected false, which the check after the click reports.
            if (about == nullptr) return;
            inspected = true;
            modal = about->windowModality() == Qt::ApplicationModal;
            QCOMPARE(about->size(), QSize(480, 299));
            QCOMPARE(about->otherSites->title(), text("其他网站"_gbk));
            QVERIFY(!about->notice->caption().empty());
            QTest::mousePress(about->banner, Qt::LeftButton);
            for (exui::Button* button : about->siteButtons)
                QTest::mouseClick(button, Qt::LeftButton);
            // This click must add no address to the list.
            QTest::mouseClick(about, Qt::LeftButton, {},
                              QPoint(300, 160));     // nowhere in particular
            QTest::keyClick(about, Qt::Key_Escape);  // Escape closes it
        });
        QTest::mouseClick(window_->aboutButton, Qt::LeftButton);
        QVERIFY(inspected);
        QVERIFY(modal);
        QCOMPARE(opened_, (std::vector<Text>{listing::setting(Setting::homePageAddress),
                                             listing::setting(Setting::otherSiteAddress1),
                                             listing::setting(Setting::otherSiteAddress2),
                                             listing::setting(Setting::otherSiteAddress3),
                                             listing::setting(Setting::otherSiteAddress4)}));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine has to be prepared before the application object exists.
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    // Built after the application and destroyed before it, as an object that owns widgets must be.
    AboutWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_window_test.moc"
