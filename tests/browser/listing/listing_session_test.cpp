// The session's listed songs: which song a row of the song list holds, by the
// listing that wrote it.
#include "browser/listing/listing_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using listing::ListingSession;
using listing::Song;
using listing::SongRow;
using listing::Text;

SongRow rowOf(const std::string& name, const std::string& id) {
    return {Text::fromGbkBytes(name), "singer", "00:30", "12", Text::fromGbkBytes(id)};
}

TEST(ListedSongs, ARowsCellsBecomeItsSongsValues) {
    ListingSession session;
    session.generation = 1;
    session.songs.append(1, {{"name", "singer", "01:02", "345", "77"}});
    EXPECT_EQ(session.songOfRow(1), (Song{"name", "singer", "01:02", "345", "77"}));
}

TEST(ListedSongs, RowsCountFromOneAndOutsideTheListingThereIsNoSong) {
    ListingSession session;
    session.generation = 3;
    session.songs.append(3, {rowOf("a", "1"), rowOf("b", "2")});
    session.songs.append(3, {rowOf("c", "3")});  // the same listing's later rows
    EXPECT_EQ(session.songOfRow(1)->name, "a");
    EXPECT_EQ(session.songOfRow(3)->id, "3");
    for (const int row : {-1, 0, 4}) EXPECT_FALSE(session.songOfRow(row)) << row;
}

TEST(ListedSongs, ARowOfAnEarlierListingIsNotMistakenForTheCurrentOne) {
    ListingSession session;
    session.generation = 1;
    session.songs.append(1, {rowOf("old", "1")});
    ++session.generation;  // a click asks for another listing
    EXPECT_FALSE(session.songOfRow(1));
    session.songs.append(2, {rowOf("new", "2")});
    EXPECT_EQ(session.songOfRow(1)->name, "new");
    // A superseded worker's rows come late: they change nothing.
    session.songs.append(1, {rowOf("late", "9"), rowOf("late", "9")});
    EXPECT_EQ(session.songOfRow(1)->name, "new");
    EXPECT_FALSE(session.songOfRow(2));
    // A later listing that found nothing leaves no songs behind.
    ++session.generation;
    session.songs.append(3, {});
    EXPECT_FALSE(session.songs.song(2, 1));
    EXPECT_FALSE(session.songOfRow(1));
}

TEST(ListedSongs, ARowWithoutAnIdHoldsNoSong) {
    ListingSession session;
    session.songs.append(0, {rowOf("no id", ""), rowOf("song", "5")});
    EXPECT_FALSE(session.songOfRow(1));
    EXPECT_TRUE(session.songs.song(0, 1).has_value());  // kept, but offers no actions
    EXPECT_EQ(session.songOfRow(2)->id, "5");
}

TEST(ListedSongs, ReplacingTouchesOnlyARowOfTheListingKept) {
    ListingSession session;
    session.songs.append(0, {rowOf("a", "1")});
    const Song other{"b", "s", "d", "c", "2"};
    EXPECT_FALSE(session.songs.replace(1, 1, other));
    EXPECT_FALSE(session.songs.replace(0, 2, other));
    EXPECT_TRUE(session.songs.replace(0, 1, other));
    EXPECT_EQ(session.songOfRow(1), other);
}

}  // namespace
