// The main window on a loopback catalogue, for the window tests: the demo
// catalogue, and under /slow each of its pages after 400 ms; a session and a
// loaded main window for each test.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/listing/window/main_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "platform/places.h"
#include "server.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Waits until every listing that was asked for has been shown: no pause of
// the navigation waits, and every job's result has been handed over.
#define WAIT_FOR_WORKERS(timeoutMs) \
    QVERIFY(testsupport::waitUntil( \
        [&] { return !window_->pausing() && session_->workersRunning == 0; }, timeoutMs))

inline QString text(const platform::Text& gbk) { return exui::qstr(gbk); }

class MainWindowFixture {
protected:
    using Text = platform::Text;
    using MainWindow = shell::MainWindow;

    demo::Catalogue catalogue_;
    std::unique_ptr<testsupport::LoopbackServer> server_;
    std::unique_ptr<listing::ListingSession> session_;
    std::unique_ptr<MainWindow> window_;

    Text serverHost() const { return Text::fromGbkBytes(server_->host()); }
    void click(exui::Button* button) { QTest::mouseClick(button, Qt::LeftButton); }
    std::vector<testsupport::RecordedRequest> listingRequests() {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : server_->requests())
            if (r.path.rfind("/home/", 0) == 0) out.push_back(r);
        return out;
    }

    // For initTestCase: the catalogue's server, and Quorvel's program folder.
    void startCatalogue() {
        server_ = std::make_unique<testsupport::LoopbackServer>([this](httplib::Server& s) {
            // The catalogue, each page answered after 400 ms.
            s.Get(R"(/slow/home/detail_(\d+)_(\d+)_30\.html)",
                  [this](const httplib::Request& request, httplib::Response& r) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(400));
                      const std::string code = request.matches[1];
                      const auto songs = request.has_param("search")
                                             ? catalogue_.search(request.get_param_value("search"))
                                             : catalogue_.category(code);
                      r.set_content(
                          catalogue_.listingPage("t", songs, std::stoi(request.matches[2])),
                          "text/html");
                  });
            demo::addRoutes(s, catalogue_);
        });
        qputenv("QUORVEL_CATALOGUE_HOST", QByteArray::fromStdString(server_->host()));
        QVERIFY(platform::isDirectory(platform::programDir()));
        (void)platform::createDirectory(platform::programDir() / "data");
    }
    // For init: a session and its main window, shown.
    void openMainWindow() {
        session_ = std::make_unique<listing::ListingSession>();
        window_ = std::make_unique<MainWindow>();
        shell::loadMainWindow(*window_, *session_);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // For cleanup.
    void closeMainWindow() {
        WAIT_FOR_WORKERS(10000);
        QCoreApplication::processEvents();
        window_.reset();
        session_.reset();
    }
};

}  // namespace testsupport
