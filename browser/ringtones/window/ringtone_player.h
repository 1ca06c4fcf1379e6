// Playback in 我的铃声: one ringtone at a time through Qt Multimedia, the
// position slider (a click on its groove goes there, dragged the sound
// follows, the keys stay with the list) and the label of the position and
// the length beside it.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QSlider;

namespace exui {
class Label;
}

namespace shell {

class RingtonePlayer final : public QObject {
public:
    RingtonePlayer(QSlider* position, exui::Label* label, QObject* parent);

    // Plays the file from its start, the one before stopped; lengthMs is
    // what its headers said (0 when unknown), until the player knows better.
    void play(const std::filesystem::path& file, qint64 lengthMs);
    // Stops; the label keeps the length of what played beside the start.
    void stop();

    [[nodiscard]] bool playing() const;
    [[nodiscard]] bool paused() const;
    [[nodiscard]] QMediaPlayer& media() const { return *player_; }

    // Told on the UI thread: the playback state changed, the end was reached,
    // the file could not be played.
    std::function<void()> onStateChanged;
    std::function<void()> onEnded;
    std::function<void()> onError;

private:
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QSlider* position_;
    exui::Label* label_;
    qint64 duration_ = 0;  // of the ringtone that plays or played last, in ms
};

}  // namespace shell
