// The 发送到手机 window in a network namespace of the test's own (veth v0
// 10.200.0.1 with the default route, v1 10.200.0.2): the QR code drawn crisp
// and read back, the file fetched through the address it shows, the status
// line, the other address, the network changing under the open window
// (addresses and default routes added and taken away), the end of an idle
// serving and 重新开始, KDE Connect faked by a script on PATH, the hooks in
// 我的铃声, and the serving gone once the window closes.
#include "browser/sending/send_window.h"
#include "audio_fixtures.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "raw_client.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using namespace platform::literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The expected sentences are written as GBK literals and converted here, so that they compare with
// the QString the window hands back.
QString text(const platform::Text& gbk) { return exui::qstr(gbk); }

// A file that cannot be opened comes back as an empty string, so a missing file shows up in the
// caller's comparison or conversion.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Url {
    std::string host;
    uint16_t port = 0;
    std::string path;
};

Url split(const QString& url) {
    const std::string text = url.toStdString();
    const size_t hostAt = text.find("://") + 3;
    const size_t colon = text.find(':', hostAt);
    const size_t slash = text.find('/', colon);
    return {text.substr(hostAt, colon - hostAt),
            uint16_t(std::stoi(text.substr(colon + 1, slash - colon - 1))), text.substr(slash)};
}

// The path goes into the request line as it is, so a name with spaces or Chinese characters has to
// be percent-encoded by the caller. Connection: close asks for the connection to end with the
// reply.
raw::Reply get(const Url& url, const std::string& path) {
    return raw::fetch(url.host, url.port,
                      "GET " + path + " HTTP/1.1\r\nHost: phone\r\nConnection: close\r\n\r\n");
}

// The QR view painted on an image of that many device pixels a point: every
// pixel black or white (no module scaled or blended), and zbarimg reads it.
QString readBack(shell::QrView* view, qreal ratio, const QString& folder, bool* crisp) {
    // The image has the view's size in device pixels: a view of 200 points at 1.25 becomes 250
    // pixels. The ratio set on the image next makes the painter scale by it, so the view paints as
    // it would on such a screen.
    QImage image(view->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Red is neither of the two allowed colours, so a pixel the view leaves unpainted fails the
    // check below just as a blended one does.
    image.fill(Qt::red);
    view->render(&image);
    *crisp = true;
    // The inner break leaves one row, and the flag in the outer condition then ends the search.
    for (int y = 0; y < image.height() && *crisp; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel != qRgb(0, 0, 0) && pixel != qRgb(255, 255, 255)) {
                *crisp = false;
                break;
            }
        }
    // The ratio is part of the name, as in qr-1.25.png, so the images of several ratios lie side
    // by side in the folder.
    const QString file = folder + QStringLiteral("/qr-%1.png").arg(ratio);
    image.save(file);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    // If zbarimg cannot be started, or prints nothing within 20 seconds, the result is an empty
    // string and the caller's comparison with the address fails. The trim takes off the line end
    // after the decoded text.
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

}  // namespace

// The tests share one temporary folder and one file to send, and each opens a window of its own.
// Qt Test runs the slots in the order they are declared, which matters for what the fake
// kdeconnect-cli leaves in the folder: its record of arguments is added to and not cleared between
// tests.
class SendWindowTest : public QObject {
    Q_OBJECT

    testsupport::TemporaryFolder temporary_;
    // Initialised from temporary_, which must therefore stay declared above it.
    fs::path folder_ = temporary_.path();
    fs::path file_;
    // What file_ holds, kept to compare with the body that was fetched.
    std::string bytes_;
    // PATH as it was at the start: cleanup() puts it back, and fakeKdeConnect() builds on it, so
    // repeated calls do not pile up folders.
    std::string oldPath_;

    // Writes a shell script named kdeconnect-cli that first appends its arguments, one a line, to
    // bin/arguments and then runs the given body. Its folder goes to the front of PATH, so it is
    // found before an installed one. Call it before open(), since the window asks for the devices
    // on its own. The stream is a temporary that closes at the end of its statement, so the script
    // is complete before it is made executable.
    void fakeKdeConnect(const std::string& body) {
        const fs::path bin = folder_ / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "kdeconnect-cli")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" << (bin / "arguments").string() << "'\n"
            << body;
        ::chmod((bin / "kdeconnect-cli").c_str(), 0755);
        ::setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
    }

    // The window belongs to the test: resetting the pointer, or leaving the test early on a failed
    // check, destroys it. It is returned without waiting, so a test waits for serving() or a
    // status line before it looks further.
    std::unique_ptr<shell::SendWindow> open() {
        auto window = std::make_unique<shell::SendWindow>(file_);
        window->show();
        return window;
    }

private slots:
    // Runs once before the tests.
    void initTestCase() {
        QVERIFY(!folder_.empty());
        oldPath_ = std::getenv("PATH");
        // A space and Chinese characters in the name make the fetches below depend on
        // percent-encoding, and the KDE Connect test on the path staying one argument.
        file_ = folder_ / u8"我的 铃声.m4r";
        // Steps of 31 modulo 256 give 0, 31, 62 and so on, wrapping at the ninth step to 279 - 256
        // = 23. As 31 is odd, each run of 256 bytes holds every byte value, zero and line ends
        // included, so a transfer that treated the file as text would show.
        for (int i = 0; i < 300000; ++i) bytes_ += char((i * 31) % 256);
        std::ofstream(file_, std::ios::binary) << bytes_;
        ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    }

    // Runs after each test, also after one that failed half-way, so a PATH changed for one test
    // does not reach the next.
    void cleanup() { ::setenv("PATH", oldPath_.c_str(), 1); }

    void servesOnTheDefaultRoutesAddressUntilClosed() {
        // Without a local network there is no address to expect, so the test is skipped;
        // saysSoWithoutALocalNetwork() has the opposite condition and covers that case.
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        auto window = open();
        QVERIFY(testsupport::waitUntil([&] { return window->serving(); }, 10000));
        const QString url = window->pageUrl();
        QVERIFY2(url.startsWith(QStringLiteral("http://10.200.0.1:")), qPrintable(url));
        QCOMPARE(window->addressField->text(), url);
        QVERIFY(window->addressField->isReadOnly());
        QVERIFY(window->copyButton->isEnabled());
        QCOMPARE(window->statusText(), text("等待手机扫码…"_gbk));
        QVERIFY(!window->restartButton->isVisible());
        // The focus on 复制地址: Space copies the address, and the window stays.
        QCOMPARE(window->focusWidget(), window->copyButton);
        // QApplication::focusWidget() stays null until the window is active, whereas the window's
        // own focusWidget() above needs no activation. The key goes to the application's focus
        // widget, hence the wait.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), window->copyButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(window->isVisible());
        QCOMPARE(window->statusText(), text("地址已复制。"_gbk));
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        // At 1.25 and 1.5 a module of a whole number of points can fall on a fraction of a pixel,
        // which is where blended edges would appear; 1.0 and 2.0 are the plain cases.
        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
            bool crisp = false;
            QCOMPARE(
                readBack(window->qrView, ratio, QString::fromStdString(folder_.string()), &crisp),
                url);
            QVERIFY2(crisp, qPrintable(QString::number(ratio)));
        }

        // Host, port and path are copied out here because they are needed again after the window
        // is gone.
        const Url at = split(url);
        const raw::Reply page = get(at, at.path);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.find(reinterpret_cast<const char*>(u8"下载铃声")) != std::string::npos);
        // The file lies below the page's path under its own name, written as percent-encoded
        // UTF-8: each Chinese character takes three bytes (我 is E6 88 91) and the space is %20.
        const raw::Reply file = get(at, at.path + "%E6%88%91%E7%9A%84%20%E9%93%83%E5%A3%B0.m4r");
        QCOMPARE(file.status, 200);
        QVERIFY(file.body == bytes_);
        const QString sent = text("已发送到手机 "_gbk) + QStringLiteral("10.200.0.1（");
        QVERIFY2(
            testsupport::waitUntil([&] { return window->statusText().startsWith(sent); }, 5000),
            qPrintable(window->statusText()));

        window->close();
        window.reset();
        // Status 0 is what a fetch without any reply gives. The bare connection after it shows
        // that the port itself refuses, not merely that the page is gone.
        QCOMPARE(get(at, at.path).status, 0);
        QVERIFY(raw::connectTo(at.host, at.port) < 0);
    }

    void showsTheShareOfAFetchUnderWay() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        // Larger than the sockets hold: a client that does not read stops it part-way.
        const fs::path big = folder_ / "big.ogg";
        // 64 << 20 is 67,108,864 bytes, or 64 MiB.
        std::ofstream(big, std::ios::binary) << std::string(64 << 20, 'b');
        auto window = std::make_unique<shell::SendWindow>(big);
        window->show();
        QVERIFY(testsupport::waitUntil([&] { return window->serving(); }, 10000));
        const Url at = split(window->pageUrl());
        // The request is sent by hand instead of through get(), which would read the reply to its
        // end and leave no moment at which the fetch stands still.
        const int fd = raw::connectTo(at.host, at.port);
        QVERIFY(raw::sendAll(fd, "GET " + at.path +
                                     "big.ogg HTTP/1.1\r\nHost: phone\r\n"
                                     "Connection: close\r\n\r\n"));
        const QString under =
            text("手机 "_gbk) + QStringLiteral("10.200.0.1") + text(" 正在下载 "_gbk);
        QVERIFY2(
            testsupport::waitUntil([&] { return window->statusText().startsWith(under); }, 10000),
            qPrintable(window->statusText()));
        // The share itself depends on how much the sockets took, so just the sign at the end is
        // checked.
        QVERIFY(window->statusText().endsWith(QStringLiteral(" %")));
        // Reading now lets the stalled transfer run on to its end, and the size check below shows
        // that nothing was lost in the pause.
        const raw::Reply reply = raw::readReply(fd, false, std::chrono::seconds(30));
        ::close(fd);
        QCOMPARE(reply.body.size(), size_t(64 << 20));
        const QString sent = text("已发送到手机 "_gbk) + QStringLiteral("10.200.0.1（");
        QVERIFY2(
            testsupport::waitUntil([&] { return window->statusText().startsWith(sent); }, 10000),
            qPrintable(window->statusText()));
        // The window goes before the file it serves is removed.
        window.reset();
        fs::remove(big);
    }

    void offersTheOtherAddressAndServesAnewOnIt() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        auto window = open();
        QVERIFY(testsupport::waitUntil([&] { return window->serving(); }, 10000));
        QVERIFY(window->addressList->isVisible());
        // The namespace gives two addresses, one on each end of the veth pair; the second entry is
        // the one not being served.
        QCOMPARE(window->addressList->count(), 2);
        QCOMPARE(window->addressList->itemData(1).toString(), QStringLiteral("10.200.0.2"));
        const Url before = split(window->pageUrl());
        window->addressList->setCurrentIndex(1);
        // QComboBox emits activated when a user picks an entry, not on setCurrentIndex(), so the
        // test sends the signal itself.
        emit window->addressList->activated(1);
        // There is no wait here: the window has to have moved to the new address by the time the
        // signal's handler returns.
        QVERIFY(window->pageUrl().startsWith(QStringLiteral("http://10.200.0.2:")));
        const Url after = split(window->pageUrl());
        QVERIFY(after.path != before.path);  // a new token
        QCOMPARE(get(after, after.path).status, 200);
        QVERIFY(raw::connectTo(before.host, before.port) < 0);
    }

    // Idle for a second, the serving ends (the old address refused) and the
    // window says so; 重新开始 serves the file again under a new token.
    void endsWhenIdleAndServesAnewOnRestart() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        // The third argument is the idle time, set to one second here so that the end of the
        // serving can be waited for; open() leaves it at its default.
        shell::SendWindow window(file_, nullptr, 1s);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return window.serving(); }, 10000));
        const Url before = split(window.pageUrl());
        const QString idle = text("1 秒没有手机来下载，已停止发送。"_gbk);
        // Status and button are awaited together, so the checks below see the window after the
        // whole change and not in the middle of it.
        QVERIFY2(
            testsupport::waitUntil(
                [&] { return window.statusText() == idle && window.restartButton->isVisible(); },
                10000),
            qPrintable(window.statusText()));
        QVERIFY(!window.serving());
        // With the serving ended, everything that led to it has to be empty or disabled: a code or
        // an address still on show would send a phone to a closed port.
        QVERIFY(window.pageUrl().isEmpty());
        QVERIFY(window.addressField->text().isEmpty());
        QVERIFY(!window.qrView->code());
        QVERIFY(!window.copyButton->isEnabled());
        QVERIFY(raw::connectTo(before.host, before.port) < 0);

        QTest::mouseClick(window.restartButton, Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return window.serving(); }, 10000));
        const QString url = window.pageUrl();
        const Url after = split(url);
        // The host stays the same because the network did not change. The port is not compared,
        // since a new serving may get another one.
        QCOMPARE(after.host, before.host);
        QVERIFY2(after.path != before.path, after.path.c_str());  // a new token
        QCOMPARE(window.addressField->text(), url);
        QVERIFY(window.qrView->code());
        QVERIFY(window.copyButton->isEnabled());
        QVERIFY(!window.restartButton->isVisible());
        QCOMPARE(window.statusText(), text("等待手机扫码…"_gbk));
        const raw::Reply file =
            get(after, after.path + "%E6%88%91%E7%9A%84%20%E9%93%83%E5%A3%B0.m4r");
        QCOMPARE(file.status, 200);
        QVERIFY(file.body == bytes_);
    }

    // The file's bytes going out count as requests: a phone reading slowly
    // for three times the idle time is not cut off; once it is done, the
    // serving ends after the idle time.
    void aFetchUnderWayKeepsItServing() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        const fs::path big = folder_ / "slow.ogg";
        std::ofstream(big, std::ios::binary) << std::string(64 << 20, 's');
        shell::SendWindow window(big, nullptr, 1s);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return window.serving(); }, 10000));
        const Url at = split(window.pageUrl());
        const int fd = raw::connectTo(at.host, at.port);
        QVERIFY(fd >= 0);
        QVERIFY(raw::sendAll(fd, "GET " + at.path +
                                     "slow.ogg HTTP/1.1\r\nHost: phone\r\n"
                                     "Connection: close\r\n\r\n"));
        const QString idle = text("1 秒没有手机来下载，已停止发送。"_gbk);
        size_t received = 0;
        // Three seconds against an idle time of one: if only the arrival of a request counted, the
        // serving would end in about the first third of this loop.
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) {
            // qWait() runs the event loop, so the window's timers and status updates go on between
            // reads; a plain sleep would hold them up and the checks below would prove little.
            QTest::qWait(10);
            char buffer[64 << 10];
            // MSG_DONTWAIT returns -1 when nothing has arrived, and the loop simply goes round
            // again. At up to 64 KiB every 10 ms, three seconds take in about 300 reads or 18.75
            // MiB, well short of the file's 64 MiB.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) received += size_t(got);
            QVERIFY2(window.serving() && window.statusText() != idle,
                     qPrintable(QString::number(received)));
        }
        ::close(fd);
        // Shows that the fetch was still unfinished when the loop ended, without which the checks
        // in it would say nothing about a fetch under way.
        QVERIFY2(received < size_t(64 << 20), qPrintable(QString::number(received)));
        // The client has hung up without taking the rest, so no bytes go out any more and the idle
        // time can run down.
        QVERIFY2(testsupport::waitUntil([&] { return window.statusText() == idle; }, 10000),
                 qPrintable(window.statusText()));
        QVERIFY(!window.serving());
        fs::remove(big);
    }

    // The network changed under the open window (the namespace's own links,
    // put back as they were at the end): taken away before it opens, a link
    // named veth0 with the default route comes and is served on, the QR code
    // read back; a second one stays offered; the served one goes and the
    // other is served under a new token; the last goes and nothing is.
    void followsANetworkThatComesAndGoes() {
        if (!sending::lanAddresses().chosen) QSKIP("needs the test's network namespace");
        // Splits at single spaces, so no argument may contain one. The result is the exit code of
        // ip, with 0 for success.
        const auto ip = [](const QString& arguments) {
            return QProcess::execute(QStringLiteral("ip"), arguments.split(' '));
        };
        // Works from whatever state the test stopped in, which is why the results are ignored:
        // veth0 may be gone already, and "replace" adds what is absent and keeps what is there.
        // Addresses come before routes, because a gateway must be reachable through an address of
        // the link before a route can name it.
        const auto putBack = [&] {
            (void)ip(QStringLiteral("link del veth0"));
            (void)ip(QStringLiteral("addr replace 10.200.0.1/24 dev v0"));
            (void)ip(QStringLiteral("addr replace 10.200.0.2/24 dev v1"));
            (void)ip(QStringLiteral("route replace default via 10.200.0.2 dev v0"));
            (void)ip(QStringLiteral("route replace default via 10.200.0.1 dev v1 metric 200"));
        };
        // Puts the network back from a destructor, since a failed QVERIFY or QCOMPARE returns from
        // the test at once. It is declared before the window, so it runs after the window is
        // destroyed and the window does not see the links change back.
        struct PutBack {
            std::function<void()> run;
            ~PutBack() { run(); }
        } atTheEnd{putBack};
        QCOMPARE(ip(QStringLiteral("addr del 10.200.0.1/24 dev v0")), 0);
        QCOMPARE(ip(QStringLiteral("addr del 10.200.0.2/24 dev v1")), 0);
        // Confirms the starting point: with both addresses taken away, no address may be left to
        // choose.
        QVERIFY(!sending::lanAddresses().chosen);

        auto window = open();
        const QString none = text("没有连接到局域网"_gbk);
        QVERIFY2(testsupport::waitUntil([&] { return window->statusText() == none; }, 10000),
                 qPrintable(window->statusText()));
        QVERIFY(!window->serving());

        // A veth pair is made of two ends, and one end has a carrier only while both are up, so
        // veth1 is brought up as well although it gets no address.
        QCOMPARE(ip(QStringLiteral("link add veth0 type veth peer name veth1")), 0);
        QCOMPARE(ip(QStringLiteral("addr add 10.201.0.1/24 dev veth0")), 0);
        QCOMPARE(ip(QStringLiteral("link set veth1 up")), 0);
        QCOMPARE(ip(QStringLiteral("link set veth0 up")), 0);
        QCOMPARE(ip(QStringLiteral("route add default via 10.201.0.2 dev veth0")), 0);
        QVERIFY2(testsupport::waitUntil([&] { return window->serving(); }, 10000),
                 qPrintable(window->statusText()));
        const QString first = window->pageUrl();
        QVERIFY2(first.startsWith(QStringLiteral("http://10.201.0.1:")), qPrintable(first));
        bool crisp = false;
        QCOMPARE(readBack(window->qrView, 1.0, QString::fromStdString(folder_.string()), &crisp),
                 first);
        QCOMPARE(window->statusText(), text("等待手机扫码…"_gbk));
        QCOMPARE(window->focusWidget(), window->copyButton);
        const Url firstAt = split(first);
        QCOMPARE(get(firstAt, firstAt.path).status, 200);

        // A second network: offered, and the serving stays as it was.
        QCOMPARE(ip(QStringLiteral("addr add 10.200.0.1/24 dev v0")), 0);
        // The metric lets this default route stand beside the one through veth0, which has none; a
        // second with the same metric would be refused. The lower value wins, so veth0 stays the
        // preferred way out.
        QCOMPARE(ip(QStringLiteral("route add default via 10.200.0.2 dev v0 metric 100")), 0);
        QVERIFY(testsupport::waitUntil([&] { return window->addressList->count() == 2; }, 10000));
        QCOMPARE(window->addressList->itemData(1).toString(), QStringLiteral("10.200.0.1"));
        // The whole address is compared, port and token included, so a serving that was stopped
        // and started again on the same host would fail here.
        QCOMPARE(window->pageUrl(), first);

        // The served one goes: the other is served on under a new token.
        QCOMPARE(ip(QStringLiteral("link del veth0")), 0);
        QVERIFY2(
            testsupport::waitUntil(
                [&] { return window->pageUrl().startsWith(QStringLiteral("http://10.200.0.1:")); },
                10000),
            qPrintable(window->statusText()));
        const QString second = window->pageUrl();
        const Url secondAt = split(second);
        QVERIFY(secondAt.path != firstAt.path);
        QCOMPARE(readBack(window->qrView, 1.0, QString::fromStdString(folder_.string()), &crisp),
                 second);
        QCOMPARE(get(secondAt, secondAt.path).status, 200);
        // With a single address left there is nothing to choose between, so the list is hidden.
        QVERIFY(!window->addressList->isVisible());

        // The last goes: the window says so and serves nothing.
        QCOMPARE(ip(QStringLiteral("addr del 10.200.0.1/24 dev v0")), 0);
        // This sentence names the address that was lost, unlike the one for a window opened
        // without a network.
        const QString gone = QStringLiteral("10.200.0.1") + text(" 已断开，没有连接到局域网"_gbk);
        QVERIFY2(testsupport::waitUntil([&] { return window->statusText() == gone; }, 10000),
                 qPrintable(window->statusText()));
        QVERIFY(!window->serving());
        QVERIFY(window->pageUrl().isEmpty());
        QVERIFY(!window->qrView->code());
        QVERIFY(window->addressField->text().isEmpty());
        QVERIFY(!window->copyButton->isEnabled());
        QVERIFY(raw::connectTo(secondAt.host, secondAt.port) < 0);
    }

    void saysSoWithoutALocalNetwork() {
        // The reverse of the condition in the serving tests: in one and the same environment
        // either they run or this one does.
        if (sending::lanAddresses().chosen) QSKIP("needs a namespace without a local network");
        auto window = open();
        QVERIFY(testsupport::waitUntil(
            [&] { return window->statusText() == text("没有连接到局域网"_gbk); }, 10000));
        QVERIFY(!window->serving());
        QVERIFY(!window->qrView->code());
        QVERIFY(window->addressField->text().isEmpty());
        QVERIFY(!window->copyButton->isEnabled());
    }

    void oneButtonPerKdeConnectDeviceSharesTheFile() {
        // The fake lists two devices. A share to abc_123 falls through to success, and one to
        // def_456 writes to the error output and exits with 1.
        fakeKdeConnect(
            "case \"$1\" in --list-available) echo 'abc_123 Pixel 7'; echo 'def_456 Tab';;"
            " --device) if [ \"$2\" = def_456 ]; then echo 'device not reachable' >&2; exit 1; fi;;"
            " esac\n");
        auto window = open();
        QVERIFY(testsupport::waitUntil(
            [&] {
                // Waits for the devices and also for the first status to give way, so that the
                // sentences compared below come from the clicks and not from the start of the
                // serving.
                return window->devicesListed() && window->statusText() != text("正在准备…"_gbk);
            },
            10000));
        QCOMPARE(window->devices.size(), size_t(2));
        // The line "abc_123 Pixel 7" is cut at its first space: the rest is the name shown, its
        // own space kept, and the id goes into the command.
        QCOMPARE(window->devices[0]->text(), text("发送到 "_gbk) + QStringLiteral("Pixel 7"));
        QVERIFY(window->devices[0]->isVisible());
        window->devices[0]->click();
        QVERIFY2(testsupport::waitUntil(
                     [&] {
                         return window->statusText() ==
                                text("已通过 KDE Connect 发送到 "_gbk) + QStringLiteral("Pixel 7");
                     },
                     10000),
                 qPrintable(window->statusText()));
        // Clicked once the first share has reported its success, which keeps the order of the
        // recorded arguments fixed.
        window->devices[1]->click();
        QVERIFY2(testsupport::waitUntil(
                     [&] {
                         return window->statusText().startsWith(
                                    text("KDE Connect 没能发送到 "_gbk) + QStringLiteral("Tab")) &&
                                window->statusText().contains(QStringLiteral("not reachable"));
                     },
                     10000),
                 qPrintable(window->statusText()));
        // The record holds every call since the folder was made, so the comparison relies on no
        // earlier test having used the fake. One line for the file's path, despite its space,
        // shows that it was passed as a single argument.
        const std::string arguments = readFile(folder_ / "bin" / "arguments");
        QCOMPARE(QString::fromStdString(arguments),
                 QString::fromStdString("--list-available\n--id-name-only\n--device\nabc_123\n"
                                        "--share\n" +
                                        file_.string() + "\n--device\ndef_456\n--share\n" +
                                        file_.string() + "\n"));
    }

    // A share that cannot start says so; one that hangs is killed and reaped
    // when the window closes, which does not wait for its time limit.
    void aShareThatCannotStartOrHangsSaysSo() {
        const fs::path bin = folder_ / "bin";
        const fs::path pidFile = bin / "share.pid";
        // A pid left from before would end the wait below before the share had started.
        fs::remove(pidFile);
        // The script writes its pid under another name and renames it, so once share.pid exists
        // its number is complete. With exec, sleep takes over the shell's process and keeps that
        // pid, so the number belongs to the process that hangs.
        fakeKdeConnect(
            "case \"$1\" in --list-available) echo 'abc_123 Pixel 7';;"
            " --device) echo $$ >'" +
            pidFile.string() + ".new'; mv '" + pidFile.string() + ".new' '" + pidFile.string() +
            "'; exec sleep 30;; esac\n");
        auto window = open();
        QVERIFY(testsupport::waitUntil(
            [&] {
                return window->devicesListed() && window->statusText() != text("正在准备…"_gbk);
            },
            10000));
        QCOMPARE(window->devices.size(), size_t(1));

        ::chmod((bin / "kdeconnect-cli").c_str(), 0644);
        // The device was listed while the script could still be run. Without its execute bits it
        // cannot be started now, so the failure falls on the share alone.
        window->devices[0]->click();
        const QString unstarted = text("KDE Connect 没能发送到 "_gbk) + QStringLiteral("Pixel 7") +
                                  text("：kdeconnect-cli 无法启动"_gbk);
        QVERIFY2(testsupport::waitUntil([&] { return window->statusText() == unstarted; }, 10000),
                 qPrintable(window->statusText()));

        ::chmod((bin / "kdeconnect-cli").c_str(), 0755);
        window->devices[0]->click();
        QVERIFY(testsupport::waitUntil([&] { return fs::exists(pidFile); }, 10000));
        QVERIFY(window->statusText().startsWith(text("正在通过 KDE Connect 发送到 "_gbk)));
        const pid_t share = pid_t(std::stoi(readFile(pidFile)));
        // Signal 0 sends nothing and just tells whether the process exists, which proves the share
        // was running before the window closes.
        QCOMPARE(::kill(share, 0), 0);
        const auto begun = std::chrono::steady_clock::now();
        window.reset();
        // This bound guards a wait for the share (it sleeps 30 s), not a speed.
        QVERIFY(std::chrono::steady_clock::now() - begun < 20s);
        // A killed child that nobody has waited for still counts as a process and would answer
        // with 0, so the failure here stands for both steps.
        QCOMPARE(::kill(share, 0), -1);  // killed and reaped: no such process
        QCOMPARE(errno, ESRCH);
    }

    void nothingOfKdeConnectWithoutIt() {
        ::setenv("PATH", "/usr/bin:/bin", 1);
        // Checks the premise first, as a kdeconnect-cli in one of these two system folders would
        // make the rest meaningless. cleanup() restores PATH.
        QVERIFY(!sending::kdeConnectPresent());
        auto window = open();
        QVERIFY(testsupport::waitUntil([&] { return window->devicesListed(); }, 10000));
        QVERIFY(window->devices.empty());
        // Looks the buttons up by object name in the window itself, so one that was created but
        // not entered in the list of devices would be found too.
        QVERIFY(window->findChildren<exui::Button*>(text("按钮_发送到设备"_gbk)).isEmpty());
    }

    // Through the row's button and the same item of its menu; a row that
    // cannot be played offers neither.
    void aPlayableRingtoneRowOpensIt() {
        const fs::path music = folder_ / "music";
        fs::create_directories(music);
        QVERIFY(testsupport::makeTone(music / "tone.wav", 2));
        // A web page under an audio file's name: it is listed as a row but cannot be played.
        std::ofstream(music / "page.mp3") << "<html><body>404</body></html>";
        shell::RingtonesWindow ringtones(nullptr, music);
        ringtones.show();
        // Finds the window by its type among the application's top-level widgets, because the
        // ringtones window opens it without handing it out. Null means that none is visible.
        const auto openedWindow = [] {
            shell::SendWindow* opened = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* send = qobject_cast<shell::SendWindow*>(widget);
                    send && send->isVisible())
                    opened = send;
            return opened;
        };
        // Selecting fails until the row is there, and the button stays disabled until the row is
        // known to be playable, so both are tried again on each round.
        QVERIFY(testsupport::waitUntil(
            [&] {
                return ringtones.selectPath(music / "tone.wav") &&
                       ringtones.sendButton->isEnabled();
            },
            20000));
        QCOMPARE(ringtones.sendButton->text(), text("发送到手机…"_gbk));
        ringtones.sendButton->click();
        shell::SendWindow* opened = openedWindow();
        QVERIFY(opened != nullptr);
        QCOMPARE(opened->nameLabel->text(), QStringLiteral("tone.wav"));
        // Nobody here owns the window, so it has to delete itself. After close() the old pointer
        // must not be used, and the wait below asks openedWindow() instead.
        QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
        opened->close();
        QVERIFY(testsupport::waitUntil([&] { return openedWindow() == nullptr; }, 5000));

        bool offered = false;
        // The menu runs an event loop of its own and holds up the signal below until it closes.
        // The timer is therefore set first and fires inside that loop, where it can reach the open
        // menu.
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions())
                if (action->text() == text("发送到手机…"_gbk) && action->isEnabled()) {
                    offered = true;
                    action->trigger();
                }
            // Ends the menu's loop, so that the emit below returns and the test goes on.
            menu->close();
        });
        emit ringtones.list->customContextMenuRequested(QPoint(10, 10));
        // Can be checked straight after the emit because that returns after the menu has closed;
        // the flag tells a missing or disabled item from a window that failed to open.
        QVERIFY(offered);
        opened = openedWindow();
        QVERIFY(opened != nullptr);
        QCOMPARE(opened->nameLabel->text(), QStringLiteral("tone.wav"));
        opened->close();

        // The button was enabled for the tone, so the wait is for it to turn off once the page's
        // row is selected. Two rows show that the unplayable file is listed and not left out.
        QVERIFY(testsupport::waitUntil(
            [&] {
                return ringtones.selectPath(music / "page.mp3") &&
                       ringtones.folder().rows().size() == 2 && !ringtones.sendButton->isEnabled();
            },
            20000));
    }
};

// Supplies main() with a QApplication and runs the slots. The class is declared in a .cpp file, so
// the code moc generates for it has to be included below.
QTEST_MAIN(SendWindowTest)
#include "send_window_test.moc"
