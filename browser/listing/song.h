// A listed song: its values, and the cells of its row in the song list.
#pragma once

#include "platform/text.h"

#include <array>

namespace listing {

using platform::Text;

// The song list's columns, from 1: a song row's cells in their order.
inline constexpr int kNameColumn = 1;
inline constexpr int kSingerColumn = 2;
inline constexpr int kDurationColumn = 3;
inline constexpr int kPlayCountColumn = 4;
inline constexpr int kIdColumn = 5;
inline constexpr int kSongColumns = 5;
using SongRow = std::array<Text, kSongColumns>;

struct Song {
    Text name;
    Text singer;
    Text duration;
    Text playCount;
    Text id;  // what the download service knows the song by

    [[nodiscard]] static Song ofRow(const SongRow& row) {
        return {row[kNameColumn - 1], row[kSingerColumn - 1], row[kDurationColumn - 1],
                row[kPlayCountColumn - 1], row[kIdColumn - 1]};
    }
    friend bool operator==(const Song&, const Song&) = default;
};

}  // namespace listing
