/*
 * Offers one file to a phone in two ways: served at an address shown as a QR code, or handed to
 * KDE Connect. The file is opened on a thread of its own and posted to onPrepared(), and serveOn()
 * starts a serving for the chosen address. The server's threads never touch widgets: their events
 * are posted to the UI thread, where generation_ drops those of a serving already stopped. Each
 * serving gets a duplicate of the open file, so file_ stays ready for a restart. The destructor
 * ends the threads before the members they use.
 */
#include "browser/sending/send_window.h"

#include "base/utf8_literal.h"
#include "browser/shared/modules.h"
#include "exui/placement.h"
#include "exui/qtext.h"
#include "log/download_log.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTime>

#include <cmath>

using namespace platform::literals;

namespace shell {
namespace {

// The length is passed, so the text is not cut at a zero byte; bytes that are not valid UTF-8
// become replacement characters.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What the status line says of a share's end.
QString shareOutcome(const sending::CommandResult& result, const QString& name) {
    // Success needs both a command that ran and an exit code of 0. A command that could not be run
    // gives its error message, one that failed gives its output if it wrote any.
    if (result && result->exitCode == 0) return exui::qstr("已通过 KDE Connect 发送到 "_gbk) + name;
    const QString failed = exui::qstr("KDE Connect 没能发送到 "_gbk) + name;
    if (!result) return failed + QStringLiteral("：") + fromUtf8(result.message());
    if (result->output.empty()) return failed;
    return failed + QStringLiteral("：") + fromUtf8(result->output).trimmed();
}

}  // namespace

// Without a code the view is painted as an empty white square, which is how an ended serving takes
// its code off the screen.
void QrView::setCode(std::optional<sending::QrCode> code) {
    code_ = std::move(code);
    update();
}

void QrView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!code_ || code_->size <= 0) return;
    // In device pixels: a whole number of them a module, so no edge is blurred.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int side = int(std::floor(std::min(width(), height()) * ratio));
    const int modules = code_->size + 8;  // with the quiet zone
    // For a code of 29 modules in 236 pixels at ratio 1: 29 + 8 = 37, 236 / 37 = 6 pixels a
    // module, 174 drawn, and 31 left on each side, more than the 24 that four modules need. The
    // minimum of 1 keeps a tiny view from drawing nothing.
    const int module = std::max(1, side / modules);
    const int drawn = module * code_->size;
    const int left = (int(std::floor(width() * ratio)) - drawn) / 2;
    const int top = (int(std::floor(height() * ratio)) - drawn) / 2;
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Cancels the painter's own scaling, so that the coordinates below count device pixels.
    painter.scale(1 / ratio, 1 / ratio);
    for (int y = 0; y < code_->size; ++y)
        for (int x = 0; x < code_->size; ++x)
            if (code_->at(x, y))
                painter.fillRect(QRect(left + x * module, top + y * module, module, module),
                                 Qt::black);
}

SendWindow::SendWindow(std::filesystem::path file, QWidget* owner,
                       std::chrono::milliseconds servingIdle)
    : exui::SkinWindow(owner),
      handover_(exui::UiHandover::of(this)),
      path_(std::move(file)),
      servingIdle_(servingIdle) {
    setObjectName(exui::qstr("发送到手机窗口"_gbk));
    setTitle("发送到手机"_gbk);
    setSkinCaption("发送到手机"_gbk);
    setFixedSize(520, 356);
    closesOnEscape = true;

    qrView = new QrView(this);
    exui::place(qrView, "图片框_二维码"_gbk, {10, 34, 236, 236});
    qrView->setAccessibleName(exui::qstr("二维码"_gbk));
    nameLabel = new QLabel(this);
    exui::place(nameLabel, "标签_文件名"_gbk, {256, 34, 254, 24});
    // A file name may hold characters such as < that a label would otherwise take for markup. The
    // status line is plain for the same reason, as it shows device names and command output.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setText(fromUtf8(path_.filename().string()));
    addressField = new exui::TextBox(this, "编辑框_地址"_gbk, {256, 62, 254, 24});
    addressField->setReadOnly(true);
    addressField->setAccessibleName(exui::qstr("地址"_gbk));
    copyButton = new exui::Button(this, "按钮_复制地址"_gbk, {256, 90, 90, 24}, "复制地址"_gbk);
    copyButton->setEnabled(false);
    addressList = new QComboBox(this);
    exui::place(addressList, "组合框_地址"_gbk, {352, 90, 158, 24});
    addressList->setAccessibleName(exui::qstr("选择地址"_gbk));
    addressList->hide();
    androidLabel = new exui::Label(
        this, "标签_安卓"_gbk, {256, 122, 254, 48},
        "Android：用相机扫描二维码，点“下载铃声”，再在 设置 → 声音 中选它作铃声。"_gbk);
    androidLabel->setWrapping(true);
    iphoneLabel = new exui::Label(
        this, "标签_苹果"_gbk, {256, 174, 254, 96},
        "iPhone：Safari 能下载这个文件，但不能直接设为铃声。.m4r 铃声要在 库乐队（GarageBand）"_gbk
        "里用 共享 → 电话铃声 导入，或通过电脑导入。"_gbk);
    iphoneLabel->setWrapping(true);
    status = new QLabel(this);
    exui::place(status, "标签_状态"_gbk, {10, 280, 400, 24});
    status->setTextFormat(Qt::PlainText);
    status->setText(exui::qstr("正在准备…"_gbk));
    restartButton = new exui::Button(this, "按钮_重新开始"_gbk, {420, 280, 90, 24}, "重新开始"_gbk);
    restartButton->hide();

    connect(copyButton, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(addressField->text());
        setStatus(exui::qstr("地址已复制。"_gbk));
    });
    connect(restartButton, &QPushButton::clicked, this, &SendWindow::restart);
    // activated comes only from the user's choice, not from changes made in code, so filling the
    // list does not start a serving.
    connect(addressList, &QComboBox::activated, this, [this] { restart(); });

    // The serving is given a bare pointer to this log, so the log must outlive it.
    log_ = std::make_unique<downloader::DownloadLog>(downloader::downloadLogFile(),
                                                     downloader::debugRequested());
    // Off the UI thread: the file opened, its duration read (the maker's
    // module may load here); then served on the UI thread.
    const bool preparing =
        preparer_.start("quorvel-prepare", [this, path = path_](std::stop_token stop) {
            base::Result<sending::SendFile> opened = sending::openSendFile(path);
            // -1 stands for an unknown duration. It remains when the module does not load or the
            // file is not read as audio; the file is served all the same.
            int64_t duration = -1;
            if (opened) {
                const auto& module = makerModule();
                if (module) {
                    const maker::AudioProbe probe = (*module)->probeAudioFile(path);
                    if (probe.kind == maker::AudioKind::audio) duration = probe.durationMs;
                }
            }
            if (stop.stop_requested()) return;
            // Held by a shared pointer, so that the posted call can be copied while the opened
            // file itself is only moved.
            auto result = std::make_shared<base::Result<sending::SendFile>>(std::move(opened));
            handover_->post([this, result, duration] { onPrepared(std::move(*result), duration); });
        });
    // Without a thread the failure takes the same way as a file that would not open, and its text
    // ends up in the status line.
    if (!preparing) onPrepared(base::fail(u8"系统没有可用的线程"), -1);
    followAddresses();
    // Space does nothing here; 复制地址 takes the focus once there is an address.
    addressField->setFocus();
    // kdeconnect-cli may take its time (up to its limit): closing the
    // window stops it (killed and reaped) and waits only for that.
    const bool listing = deviceLister_.start("quorvel-kde-list", [this](std::stop_token stop) {
        std::vector<sending::KdeDevice> found = sending::availableDevices(stop);
        if (stop.stop_requested()) return;
        handover_->post([this, found] { onDevices(found); });
    });
    // With no thread to ask, the listing still counts as done, with no devices.
    if (!listing) onDevices({});
}

SendWindow::~SendWindow() {
    addressWatch_.reset();
    // KDE Connect's commands killed and reaped; nothing of theirs comes after.
    deviceLister_.requestStop();
    // All are asked to stop before any is waited for, so their endings overlap and closing does
    // not take the sum of them.
    for (auto& share : shares_) share.thread.requestStop();
    deviceLister_.join();
    shares_.clear();  // each joined
    // The serving ends first: no event of its comes after this.
    stopServing();
    // The preparing thread posts through handover_, so it must be over before the members are
    // destroyed.
    preparer_.join();
}

QString SendWindow::pageUrl() const { return serving() ? addressField->text() : QString(); }

QString SendWindow::statusText() const { return status->text(); }

void SendWindow::setStatus(const QString& text) { status->setText(text); }

// On failure file_ stays empty, which makes restart() do nothing. On success the open file is kept
// for every later serving, not just the first.
void SendWindow::onPrepared(base::Result<sending::SendFile> opened, int64_t durationMs) {
    if (!opened) {
        setStatus(fromUtf8(opened.message()));
        return;
    }
    file_ = std::move(opened).value();
    durationMs_ = durationMs;
    onAddresses();
}

void SendWindow::stopServing() {
    // Raised before the stop: an event posted under generation 4 but not yet run finds 5 and is
    // dropped. The number is compared only in the posted calls, on the UI thread, so it needs no
    // lock. Calling this with nothing being served is harmless.
    ++generation_;
    if (serving_) serving_->stop();
    serving_.reset();
}

void SendWindow::serveOn(const std::string& address) {
    stopServing();
    restartButton->hide();
    shownPercent_.clear();
    // The serving takes its file for good, so it gets a duplicate and file_ remains for another
    // address or a restart.
    std::optional<sending::SendFile> copy = file_ ? file_->duplicate() : std::nullopt;
    if (!copy) {
        setStatus(exui::qstr("无法再次读取这个文件"_gbk));
        return;
    }
    sending::ServeOptions options;
    options.address = address;
    options.durationMs = durationMs_;
    options.servingIdle = servingIdle_;
    // Read after stopServing() has raised it, and captured by value, so that this serving's events
    // carry its own number.
    const unsigned generation = generation_;
    sending::ServeEvents events;
    // From the server's threads, which call it one at a time (so shown needs
    // no lock of its own): only the changes the status line shows are posted.
    events.fetch = [this, generation, shown = std::map<std::string, int>()](
                       const sending::FetchEvent& event) mutable {
        // Listening counts as -1, which no download can reach, so a change between the two is seen
        // as one. An empty file is 100, with no division by its size.
        const int percent = event.kind == sending::FetchKind::listen ? -1
                            : event.total ? int(event.sent * 100 / event.total)
                                          : 100;
        const auto known = shown.find(event.address);
        // Kept for each phone by itself. Of 1,000,000 bytes, 120,000 and 125,000 sent are both 12
        // percent, so the second is not posted; 130,000 is 13 and is. The end is let through even
        // when 100 was already shown.
        if (!event.done && known != shown.end() && known->second == percent) return;
        shown[event.address] = percent;
        handover_->post([this, generation, event] {
            if (generation == generation_) onFetch(event);
        });
    };
    events.idleEnded = [this, generation] {
        handover_->post([this, generation] {
            if (generation == generation_) onIdleEnded();
        });
    };
    // Rewritten in place: this open file is no longer what it was, and the
    // serving ended rather than send other bytes under its tag.
    events.fileChanged = [this, generation] {
        handover_->post([this, generation] {
            // The check comes before anything is cleared: if another serving has begun since, its
            // code and address must stay on screen.
            if (generation != generation_) return;
            stopServing();
            qrView->setCode(std::nullopt);
            addressField->clear();
            copyButton->setEnabled(false);
            setStatus(exui::qstr("文件在发送时被改动了，已停止发送。"_gbk));
        });
    };
    servedAddress_ = address;
    auto started = sending::startServing(std::move(*copy), options, std::move(events), log_.get());
    if (!started) {
        qrView->setCode(std::nullopt);
        addressField->clear();
        copyButton->setEnabled(false);
        setStatus(fromUtf8(started.message()));
        return;
    }
    serving_ = std::move(started).value();
    const std::string url = serving_->pageUrl();
    qrView->setCode(sending::qrCodeOf(url));
    addressField->setText(fromUtf8(url));
    // Shows the beginning of an address too long for the field, where setText() leaves the cursor
    // at the end.
    addressField->setCursorPosition(0);
    copyButton->setEnabled(true);
    // The focus moves only from the address field or from nowhere; a user who has gone to another
    // control keeps it.
    if (QWidget* now = focusWidget(); now == nullptr || now == addressField) copyButton->setFocus();
    setStatus(exui::qstr("等待手机扫码…"_gbk));
}

// Starts again on the address chosen in the list. An empty list has no current data, which reads
// as an empty text and ends the call.
void SendWindow::restart() {
    if (!file_) return;
    const QString address = addressList->currentData().toString();
    if (address.isEmpty()) return;
    serveOn(address.toStdString());
}

// done is looked at before the kind, so a finished fetch is reported as sent whatever it was.
void SendWindow::onFetch(const sending::FetchEvent& event) {
    const QString phone = fromUtf8(event.address);
    if (event.done) {
        setStatus(exui::qstr("已发送到手机 "_gbk) + phone + QStringLiteral("（") +
                  QTime::currentTime().toString(QStringLiteral("HH:mm")) + QStringLiteral("）"));
        return;
    }
    if (event.kind == sending::FetchKind::listen) {
        setStatus(exui::qstr("手机 "_gbk) + phone + exui::qstr(" 正在试听"_gbk));
        return;
    }
    // The same sum as in the fetch event, so the number shown is the one that made the event worth
    // posting.
    const int percent = event.total ? int(event.sent * 100 / event.total) : 100;
    setStatus(exui::qstr("手机 "_gbk) + phone + exui::qstr(" 正在下载 "_gbk) +
              QString::number(percent) + QStringLiteral(" %"));
}

// The code and address are taken away because they no longer lead anywhere. The file stays open,
// so the button shown here can start a new serving at once.
void SendWindow::onIdleEnded() {
    stopServing();
    qrView->setCode(std::nullopt);
    addressField->clear();
    copyButton->setEnabled(false);
    setStatus(fromUtf8(sending::idleEndedText(servingIdle_)));
    restartButton->show();
}

void SendWindow::onDevices(std::vector<sending::KdeDevice> found) {
    int x = 10;
    for (const auto& device : found) {
        auto* button = new exui::Button(this, "按钮_发送到设备"_gbk, {x, 316, 160, 28}, ""_gbk);
        button->setText(exui::qstr("发送到 "_gbk) + fromUtf8(device.name));
        // A child added to a window that is already on screen stays hidden until it is shown.
        button->show();
        // The device is captured by value, since found is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, device] { shareTo(device); });
        devices.push_back(button);
        x += 168;
        // Stops before a button would pass the right edge. At a width of 520 they stand at 10, 178
        // and 346; a fourth at 514 would end at 674, so there are three at most.
        if (x + 160 > width()) break;
    }
    devicesListed_ = true;
}

void SendWindow::shareTo(const sending::KdeDevice& device) {
    const QString name = fromUtf8(device.name);
    setStatus(exui::qstr("正在通过 KDE Connect 发送到 "_gbk) + name + QStringLiteral("…"));
    // Those that ended are joined now; the others are stopped and joined on close.
    shares_.remove_if([](const Share& share) { return share.ended->load(); });
    // Shared by the thread and its entry in the list, so it lasts as long as either of them needs
    // it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto share = [this, device, path = path_, name, ended](std::stop_token stop) {
        const sending::CommandResult result = sending::shareToDevice(device, path, stop);
        if (!stop.stop_requested()) {
            const QString outcome = shareOutcome(result, name);
            handover_->post([this, outcome] { setStatus(outcome); });
        }
        *ended = true;
    };
    // Put in the list before it starts, so that the destructor can stop it from the first moment.
    // Later entries do not move it, as they would in a vector.
    Share& started = shares_.emplace_back(Share{ended, {}});
    if (!started.thread.start("quorvel-kde-share", share)) {
        // Its thread never ran and would never set ended, so the entry would otherwise stay until
        // the window closes.
        shares_.pop_back();
        setStatus(exui::qstr("KDE Connect 没能发送到 "_gbk) + name +
                  exui::qstr("：无法开始发送"_gbk));
    }
}

SendWindow* openSendWindow(const std::filesystem::path& file, const QWidget* over) {
    // Has no owner and deletes itself when closed, so the returned pointer is good only until
    // then.
    auto* window = new SendWindow(file);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Over the window it came from: the one whose button was clicked.
    exui::placeWindow(*window, over != nullptr ? over : QApplication::activeWindow());
    window->show();
    return window;
}

}  // namespace shell
