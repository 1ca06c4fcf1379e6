// The places a drop or a start names, and the files the maker is to open
// on: songs, videos, folders, texts, names that are not UTF-8, files gone or
// not to be read. The probe is the maker's own.
#include "browser/ringtones/song_file.h"
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace ringtones {
namespace {

namespace fs = std::filesystem;

// The list mixes CRLF, bare LF and a last line with no ending. The comment and the blank line give
// no place, which leaves seven of the nine lines.
TEST(UriList, LocalFilesKeepTheirBytesAndOtherAddressesAreNoFiles) {
    const auto places = readUriList(
        "# a comment\r\n"
        "file:///home/u/%E6%AD%8C.mp3\r\n"
        "file://localhost/tmp/a%20b.flac\r\n"
        "FILE:///tmp/%FF.mp3\n"
        "\r\n"
        "https://example.org/song.mp3\r\n"
        "file://otherhost/song.mp3\r\n"
        "file:///tmp/bad%2\r\n"
        "file:///tmp/nul%00.mp3");
    // An assertion, since the places are indexed below and a shorter list would be read past its
    // end.
    ASSERT_EQ(places.size(), 7u);
    // Escapes turn into raw bytes with no check of the encoding: %E6%AD%8C is one character, while
    // the lone %FF stays a byte that no UTF-8 text can hold.
    EXPECT_EQ(places[0].path, fs::path("/home/u/\xE6\xAD\x8C.mp3"));
    EXPECT_EQ(places[1].path, fs::path("/tmp/a b.flac"));
    EXPECT_EQ(places[2].path, fs::path("/tmp/\xFF.mp3"));
    // An address that is no local file still takes a place, without a path: another scheme,
    // another host, an escape cut short and an escaped NUL.
    for (size_t i = 3; i < places.size(); ++i) EXPECT_FALSE(places[i].path) << places[i].address;
    EXPECT_EQ(places[3].address, "https://example.org/song.mp3");
}

TEST(UriList, AFileAddressReadsBackToItsPath) {
    // These names hold what an address gives a meaning of its own: a bare # would begin a
    // fragment, a ? a query, and the % of 100%.wav an escape. fileAddress must escape them, and
    // bytes that are not UTF-8, for the path to come back.
    for (const char* path : {"/tmp/plain.mp3", "/tmp/a b#c?.mp3", "/tmp/\xE6\xAD\x8C.m4a",
                             "/tmp/\xFF\xFE.mp3", "/tmp/100%.wav"}) {
        const auto places = readUriList(fileAddress(path));
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(places[0].path, fs::path(path));
    }
}

TEST(SongFile, EachPlaceIsTakenOrRefusedWithItsReason) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    ASSERT_TRUE(testsupport::makeTone(dir / "song.mp3", 1));
    testsupport::writeBytes(dir / "notes.txt", "just some words, no song at all\n");
    // The bytes are those of the song that is taken, so the name alone can be the cause of the
    // refusal.
    fs::copy_file(dir / "song.mp3", dir / "\xB8\xE8.mp3");  // GBK bytes, not UTF-8
    fs::create_directory(dir / "album");
    const Probe probe = [](const fs::path& path) { return maker::probeAudioFile(path); };
    // A place has either a path or, for what is no local file, the address it was named by.
    const struct {
        NamedPlace place;
        std::optional<SongRefusal> refusal;  // none: taken
    } cases[] = {
        {{dir / "song.mp3", {}}, std::nullopt},
        {{dir / "notes.txt", {}}, SongRefusal::notAudio},
        {{dir / "\xB8\xE8.mp3", {}}, SongRefusal::nameNotUtf8},
        {{dir / "album", {}}, SongRefusal::folder},
        {{dir / "gone.mp3", {}}, SongRefusal::missing},
        {{std::nullopt, "https://example.org/a.mp3"}, SongRefusal::remote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place.path ? c.place.path->string() : c.place.address);
        const SongCheck checked = checkPlace(c.place, probe);
        EXPECT_EQ(checked.ok(), !c.refusal) << checked.message();
        // The code is asked for only on a refusal; a song wrongly taken has failed the check
        // above, and the loop goes on to the next case.
        if (c.refusal && !checked.ok()) {
            EXPECT_EQ(checked.code(), *c.refusal);
        }
        // A message is there exactly when the place is refused.
        EXPECT_EQ(checked.message().empty(), !c.refusal);
    }
    // The file is a good song, yet the answer follows the probe handed in: its noSound becomes the
    // refusal.
    const SongCheck silent = checkSongFile(dir / "song.mp3", [](const fs::path&) {
        return maker::AudioProbe{maker::AudioKind::noSound, -1};
    });
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.code(), SongRefusal::noSound);
    EXPECT_EQ(silent.message(), base::utf8(u8"这个文件里没有声音"));
}

TEST(SongFile, AFileThatCannotBeReadIsSaidSo) {
    // Permission bits do not hold root back, so taking them away would leave the file readable.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    testsupport::TemporaryFolder folder;
    const fs::path song = folder.path() / "locked.mp3";
    // The tone is written before its permissions go. It is real audio, so the refusal can come
    // from the permissions alone.
    ASSERT_TRUE(testsupport::makeTone(song, 1));
    ::chmod(song.c_str(), 0);
    const SongCheck checked =
        checkSongFile(song, [](const fs::path& p) { return maker::probeAudioFile(p); });
    EXPECT_FALSE(checked.ok());
    EXPECT_EQ(checked.code(), SongRefusal::unreadable);
}

}  // namespace
}  // namespace ringtones
