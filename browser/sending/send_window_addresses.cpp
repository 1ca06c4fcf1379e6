// The 发送到手机 window following the local addresses: the watch's values,
// posted to the UI thread, fill the address list; a serving whose address
// went away stops and the window says so; a network that comes (or another
// address, when the served one went) is served on under a new token.
#include "browser/sending/send_window.h"

#include "exui/qtext.h"
#include "send/address_follow.h"

#include <algorithm>

using namespace platform::literals;

namespace shell {

void SendWindow::followAddresses() {
    addressWatch_ =
        std::make_unique<sending::NetworkWatch>([this](const sending::AddressChoice& choice) {
            handover_->post([this, choice] {
                addresses_ = choice;
                onAddresses();
            });
        });
}

void SendWindow::onAddresses() {
    if (!file_ || !addresses_) return;
    const sending::AddressChoice& choice = *addresses_;
    std::vector<sending::LanAddress> all;
    if (choice.chosen) all.push_back(*choice.chosen);
    all.insert(all.end(), choice.others.begin(), choice.others.end());
    addressList->clear();
    for (const auto& address : all)
        addressList->addItem(
            QString::fromStdString(address.address + " (" + address.interface + ")"),
            QString::fromStdString(address.address));
    addressList->setVisible(addressList->count() > 1);

    const auto row = std::find_if(all.begin(), all.end(), [this](const auto& address) {
        return address.address == servedAddress_;
    });
    if (row != all.end()) addressList->setCurrentIndex(int(row - all.begin()));
    if (!serving_ && restartButton->isVisible()) {
        // Ended for want of requests: 重新开始 serves again, on the row chosen.
        if (row == all.end()) servedAddress_.clear();
        return;
    }
    const sending::FollowStep step = sending::followStep(servedAddress_, {}, choice);
    if (step.action == sending::FollowStep::Action::keep) {
        if (servedAddress_.empty()) setStatus(exui::qstr("没有连接到局域网"_gbk));
        return;
    }
    const std::string gone = servedAddress_;
    if (!gone.empty()) {
        stopServing();
        servedAddress_.clear();
        if (copyButton->hasFocus()) addressField->setFocus();
        qrView->setCode(std::nullopt);
        addressField->clear();
        copyButton->setEnabled(false);
    }
    if (step.action == sending::FollowStep::Action::stop) {
        setStatus(QString::fromStdString(gone) + exui::qstr(" 已断开，没有连接到局域网"_gbk));
        return;
    }
    serveOn(step.address);
}

}  // namespace shell
