#include "browser/listing/window/song_player.h"

#include "browser/listing/window/address_lookup.h"
#include "exui/list_view.h"
#include "exui/qtext.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QToolTip>
#include <QUrl>

#include <optional>

namespace shell {

using namespace platform::literals;

SongPlayer::SongPlayer(exui::ListView& list, const listing::ListingSession& session)
    : QObject(&list), list_(list), session_(session) {
    setObjectName(QStringLiteral("songPlayer"));
}

int SongPlayer::playingRow() const { return list_.markedRow(); }

void SongPlayer::onPlayKey() {
    const int row = list_.selectedRow();
    const int playing = list_.markedRow();
    // A song sounds on after a new listing has taken its row away.
    const bool sounding = playing != -1 || (player_ != nullptr &&
                                            player_->playbackState() != QMediaPlayer::StoppedState);
    if (sounding && (row == playing || row == -1)) {
        stop();
        return;
    }
    if (row == -1) return;
    const std::optional<listing::Song> song = session_.songOfRow(row);
    if (!song) return;  // the list is being filled
    const platform::Text songId = song->id;
    stop();
    // Without a device the song would run on in silence: say so instead, by
    // the row, as the maker does in its window.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        const QRect place = list_.visualRect(list_.model()->index(row, 0));
        QToolTip::showText(list_.viewport()->mapToGlobal(place.bottomLeft()),
                           exui::qstr("没有可以放音的设备"_gbk), &list_);
        return;
    }
    const uint64_t request = ++request_;
    list_.setMarkedRow(row);
    if (!lookUpAudioAddressLater(songId, this, [this, row, request](platform::Text address) {
            play(row, address, request);
        }))
        stop();
}

void SongPlayer::play(int row, const platform::Text& audioAddress, uint64_t request) {
    // A later Space, an Escape or a new listing came first.
    if (request != request_ || list_.markedRow() != row) return;
    if (audioAddress.empty()) {
        stop();
        return;
    }
    if (player_ == nullptr) {
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(this);
        player_->setAudioOutput(output_);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                        stop();
                });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] { stop(); });
    }
    player_->setSource(QUrl(exui::qstr(audioAddress)));
    player_->play();
}

void SongPlayer::stop() {
    ++request_;
    list_.setMarkedRow(-1);
    if (player_ != nullptr && player_->playbackState() != QMediaPlayer::StoppedState)
        player_->stop();
}

}  // namespace shell
