#include "browser/ringtones/window/ringtone_player.h"

#include "base/display_text.h"
#include "browser/ringtones/window/ringtone_table.h"
#include "exui/controls.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QProxyStyle>
#include <QSlider>
#include <QUrl>

#include <algorithm>

namespace shell {
namespace {

// As the list shows a length: the one rounding rule, so that a 30.6 s file
// ends at the 00:31 its row says.
QString clock(qint64 ms) { return QString::fromStdString(base::lengthText(ms)); }

// A slider whose groove, clicked, puts the handle where it was clicked
// rather than a page further.
class SeekingSliderStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

RingtonePlayer::RingtonePlayer(QSlider* position, exui::Label* label, QObject* parent)
    : QObject(parent),
      player_(new QMediaPlayer(this)),
      audio_(new QAudioOutput(this)),
      position_(position),
      label_(label) {
    // A click on the groove goes there; the keys stay with the list.
    auto* seeking = new SeekingSliderStyle;
    seeking->setParent(position_);
    position_->setStyle(seeking);
    position_->setFocusPolicy(Qt::NoFocus);

    player_->setAudioOutput(audio_);
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        position_->setRange(0, static_cast<int>(ms));
        if (ms > 0) duration_ = ms;
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!position_->isSliderDown()) position_->setValue(static_cast<int>(ms));
        label_->setText(clock(ms) + QStringLiteral(" / ") + clock(duration_));
    });
    // Dragged, the sound follows the handle; let go or clicked, it is there.
    connect(position_, &QSlider::sliderMoved, player_,
            [this](int ms) { player_->setPosition(ms); });
    connect(position_, &QSlider::sliderReleased, player_,
            [this] { player_->setPosition(position_->value()); });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
        if (onStateChanged) onStateChanged();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia && onEnded) onEnded();
            });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
        if (onError) onError();
    });
}

void RingtonePlayer::play(const std::filesystem::path& file, qint64 lengthMs) {
    // One ringtone at a time: the one before stops.
    player_->stop();
    duration_ = std::max<qint64>(lengthMs, 0);
    player_->setSource(QUrl::fromLocalFile(pathString(file)));
    player_->play();
}

void RingtonePlayer::stop() {
    player_->stop();
    position_->setValue(0);
    // The length of what played stays beside the start.
    label_->setText(clock(0) + QStringLiteral(" / ") + clock(duration_));
}

bool RingtonePlayer::playing() const {
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

bool RingtonePlayer::paused() const {
    return player_->playbackState() == QMediaPlayer::PausedState;
}

}  // namespace shell
