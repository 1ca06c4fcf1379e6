// 发送到手机: one ringtone served to phones on the local network while the
// window is open. A QR code of the address (drawn module by module, crisp at
// any scale), the address to select or copy, what to do on an Android phone
// and on an iPhone, the state of the fetches, the other local addresses to
// choose from (followed as the network changes: a network that comes is
// served on, an address that goes stops its serving), and where KDE Connect
// has reachable devices, a button for each. Closing the window stops the serving at once; 15
// minutes without a request stop it too, and 重新开始 serves again under a new token.
#pragma once

#include "base/worker.h"
#include "exui/controls.h"
#include "exui/skin_window.h"
#include "exui/ui_handover.h"
#include "send/kde_connect.h"
#include "send/lan_address.h"
#include "send/network_watch.h"
#include "send/qr_code.h"
#include "send/send_file.h"
#include "send/serving.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace downloader {
class DownloadLog;
}

namespace shell {

// The QR code, each module a rectangle on whole device pixels.
class QrView : public QWidget {
public:
    explicit QrView(QWidget* parent) : QWidget(parent) {}
    void setCode(std::optional<sending::QrCode> code);
    [[nodiscard]] const std::optional<sending::QrCode>& code() const { return code_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<sending::QrCode> code_;
};

class SendWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    // The serving ends after servingIdle without a request.
    explicit SendWindow(std::filesystem::path file, QWidget* owner = nullptr,
                        std::chrono::milliseconds servingIdle = std::chrono::minutes(15));
    ~SendWindow() override;

    QrView* qrView;                      // 图片框_二维码
    QLabel* nameLabel;                   // 标签_文件名 (the file's own name, UTF-8)
    exui::TextBox* addressField;         // 编辑框_地址
    exui::Button* copyButton;            // 按钮_复制地址
    QComboBox* addressList;              // 组合框_地址
    exui::Label* androidLabel;           // 标签_安卓
    exui::Label* iphoneLabel;            // 标签_苹果
    QLabel* status;                      // 标签_状态
    exui::Button* restartButton;         // 按钮_重新开始
    std::vector<exui::Button*> devices;  // 按钮_发送到设备, one a KDE Connect device

    // The address served (http://ADDRESS:PORT/TOKEN/), or empty.
    [[nodiscard]] QString pageUrl() const;
    [[nodiscard]] bool serving() const { return serving_ && serving_->running(); }
    [[nodiscard]] QString statusText() const;
    // Whether the devices of KDE Connect have been asked for and shown.
    [[nodiscard]] bool devicesListed() const { return devicesListed_; }

    // Serves again, under a new token, on the address of the list's row.
    void restart();

private:
    void onPrepared(base::Result<sending::SendFile> opened, int64_t durationMs);
    // The local addresses followed as they change (send_window_addresses.cpp).
    void followAddresses();
    void onAddresses();
    void serveOn(const std::string& address);
    void stopServing();
    void onFetch(const sending::FetchEvent& event);
    void onIdleEnded();
    void onDevices(std::vector<sending::KdeDevice> found);
    void shareTo(const sending::KdeDevice& device);
    void setStatus(const QString& text);

    // What the workers and the server's threads hand to the UI thread.
    exui::UiHandover* handover_;
    std::filesystem::path path_;
    std::chrono::milliseconds servingIdle_;
    std::optional<sending::SendFile> file_;  // opened once; each serving takes a duplicate
    int64_t durationMs_ = -1;
    std::unique_ptr<downloader::DownloadLog> log_;
    std::unique_ptr<sending::Serving> serving_;
    unsigned generation_ = 0;  // of the serving, so that a stopped one's events are dropped
    std::map<std::string, int> shownPercent_;
    bool devicesListed_ = false;
    base::Worker preparer_;
    std::optional<sending::AddressChoice> addresses_;  // the latest the watch gave
    std::string servedAddress_;                        // of the serving, or last served
    std::unique_ptr<sending::NetworkWatch> addressWatch_;
    base::Worker deviceLister_;  // kdeconnect-cli --list-available
    struct Share {
        std::shared_ptr<std::atomic<bool>> ended;  // set by the thread as it ends
        base::Worker thread;                       // kdeconnect-cli --share
    };
    std::list<Share> shares_;  // one a click
};

// Opens a 发送到手机 window for the file, centred over the window it came from
// (`over`, else the active window); it deletes itself when closed.
SendWindow* openSendWindow(const std::filesystem::path& file, const QWidget* over = nullptr);

}  // namespace shell
