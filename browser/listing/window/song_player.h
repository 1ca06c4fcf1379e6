// Plays a song of the list straight from its audio address, without a web
// page: Space on a selected song plays it, Space on it again or Escape stops,
// and the list marks the row that plays.
#pragma once

#include "browser/listing/listing_session.h"
#include "platform/text.h"

#include <QObject>

#include <cstdint>

class QAudioOutput;
class QMediaPlayer;

namespace exui {
class ListView;
}

namespace shell {

class SongPlayer : public QObject {
    Q_OBJECT
public:
    // Lives as a child of the list it plays from, and takes the songs of its
    // rows from the session; the media player is made at the first play, not
    // before.
    SongPlayer(exui::ListView& list, const listing::ListingSession& session);

    // Space: stops when the selected song is the one marked, or when a song
    // sounds and none is selected; else plays the selected song after its
    // address lookup. A row without an id plays nothing; without a sound
    // device nothing plays, and a tip by the row says so.
    void onPlayKey();
    // Escape, the end of the song, or an error of the player: the mark goes.
    void stop();

    // The row that plays or waits for its address; -1 for none.
    [[nodiscard]] int playingRow() const;
    // Null before the first play.
    [[nodiscard]] QMediaPlayer* player() const { return player_; }

private:
    void play(int row, const platform::Text& audioAddress, uint64_t request);
    exui::ListView& list_;
    const listing::ListingSession& session_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    uint64_t request_ = 0;  // the latest play asked for; an older answer is dropped
};

}  // namespace shell
