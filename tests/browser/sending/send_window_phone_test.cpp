// The 发送到手机 window's page as a phone opens it: loaded by a real browser
// engine (Qt WebEngine) at a phone's size (390×844 CSS pixels at 3 device
// pixels each), in the test's network namespace. The page's player fetches
// only from the play address, which the window shows as a listen and never
// as a delivery; a click on 下载铃声 downloads the whole file, an
// attachment, and the window says it is on the phone.
#include "browser/sending/send_window.h"
#include "browser/shell/startup.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "temporary_folder.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>

using namespace platform::literals;
namespace fs = std::filesystem;

namespace {

QString text(const platform::Text& gbk) { return exui::qstr(gbk); }

// A second of 8 kHz mono PCM: a WAV that every engine plays.
std::string wave() {
    const uint32_t samples = 8000;
    std::string bytes = "RIFF";
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xff);
    };
    put(36 + samples * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    bytes += "data";
    put(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) put(uint32_t(int16_t((i % 40) * 800 - 16000)), 2);
    return bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

QVariant run(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    (void)testsupport::waitUntil([&] { return done; }, 10000);
    return result;
}

}  // namespace

class SendWindowPhoneTest : public QObject {
    Q_OBJECT

    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();

private slots:
    void initTestCase() {
        QVERIFY(!folder_.empty());
        ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    }

    void thePlayerListensAndTheButtonDelivers() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        const fs::path file = folder_ / u8"手机 铃声.wav";
        const std::string bytes = wave();
        std::ofstream(file, std::ios::binary) << bytes;
        auto window = std::make_unique<shell::SendWindow>(file);
        window->show();
        QVERIFY(testsupport::waitUntil([&] { return window->serving(); }, 10000));
        const QString url = window->pageUrl();

        QWebEngineProfile profile;  // off the record: nothing kept
        profile.setHttpUserAgent(QStringLiteral(
            "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0 Mobile Safari/537.36"));
        QWebEnginePage page(&profile);
        page.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        QWebEngineView view;
        view.setPage(&page);
        view.resize(390, 844);
        view.show();
        bool loaded = false;
        connect(&page, &QWebEnginePage::loadFinished, this, [&](bool ok) { loaded = ok; });
        page.load(QUrl(url));
        QVERIFY(testsupport::waitUntil([&] { return loaded; }, 30000));
        QCOMPARE(run(&page, QStringLiteral("window.innerWidth")).toInt(), 390);
        QCOMPARE(run(&page, QStringLiteral("window.devicePixelRatio")).toDouble(), 3.0);

        // The player: its source is the play address, and playing it (or
        // its preload) is a listen, not a delivery.
        const QString source =
            run(&page, QStringLiteral("document.querySelector('audio').src")).toString();
        QCOMPARE(source, url + QStringLiteral("play/%E6%89%8B%E6%9C%BA%20%E9%93%83%E5%A3%B0.wav"));
        run(&page, QStringLiteral("document.querySelector('audio').play().catch(() => {}); 1"));
        const QString listening =
            text("手机 "_gbk) + QStringLiteral("10.200.0.1") + text(" 正在试听"_gbk);
        QVERIFY2(testsupport::waitUntil([&] { return window->statusText() == listening; }, 10000),
                 qPrintable(window->statusText()));
        QVERIFY(testsupport::waitUntil(
            [&] {
                return run(&page, QStringLiteral("document.querySelector('audio').readyState"))
                           .toInt() >= 2;
            },
            10000));
        QTest::qWait(300);  // whatever else the player would fetch, it has asked for
        QCOMPARE(window->statusText(), listening);

        // The button: a download, accepted as a phone's browser does.
        QWebEngineDownloadRequest* download = nullptr;
        connect(
            &profile, &QWebEngineProfile::downloadRequested, this,
            [&](QWebEngineDownloadRequest* request) {
                request->setDownloadDirectory(QString::fromStdString((folder_ / "phone").string()));
                request->accept();
                download = request;
            });
        const QRect button = [&] {
            const QVariantList box =
                run(&page, QStringLiteral("(() => { const r = document.querySelector("
                                          "'a.download').getBoundingClientRect();"
                                          " return [r.x, r.y, r.width, r.height]; })()"))
                    .toList();
            return box.size() == 4
                       ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt())
                       : QRect();
        }();
        QVERIFY(button.isValid());
        QVERIFY(view.rect().contains(button.center()));  // on the first screen of a phone
        QWidget* surface = view.focusProxy() != nullptr ? view.focusProxy() : &view;
        QTest::mouseClick(surface, Qt::LeftButton, {}, button.center());
        QVERIFY(testsupport::waitUntil([&] { return download != nullptr; }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return download->isFinished(); }, 20000));
        QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCompleted);
        QVERIFY(readFile(download->downloadDirectory().toStdString() + "/" +
                         download->downloadFileName().toStdString()) == bytes);
        const QString sent = text("已发送到手机 "_gbk) + QStringLiteral("10.200.0.1（");
        const auto clicked = std::chrono::steady_clock::now();
        QVERIFY2(
            testsupport::waitUntil([&] { return window->statusText().startsWith(sent); }, 5000),
            qPrintable(window->statusText()));
        std::printf("status line after the download's end: %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - clicked)
                                               .count()));
        view.setPage(nullptr);
    }
};

int main(int argc, char** argv) {
    shell::prepareWebEngine();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    SendWindowPhoneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "send_window_phone_test.moc"
