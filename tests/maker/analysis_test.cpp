/*
 * Checks the JSON text that analysisJson builds from a Song, the gated loudness reported in it,
 * and analyseFile, which goes from a path to such a text. The first three tests fill a Song by
 * hand, so no decoder takes part in them. The last one starts from files in a temporary folder and
 * covers both a readable tone and bytes that are no song.
 */
#include "maker/analysis.h"

#include "audio_fixtures.h"
#include "maker/clip.h"
#include "maker/encoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace maker {
namespace {

TEST(Analysis, TheObjectSaysTheTempoBeatsSuggestionLoudnessAndDuration) {
    Song song;
    song.channels = 2;
    song.frames = frameAt(215);
    song.tempo = 112;
    // 0.8057 has a fourth decimal to show rounding: 0.806 is expected, where cutting off would
    // give 0.805.
    song.beats = {frameAt(0.27), frameAt(0.8057), frameAt(1.0)};
    song.shortTermLoudness.assign(2150, -15.2);
    EXPECT_EQ(analysisJson(song, {frameAt(17.14), frameAt(47.14)}),
              "{\"tempo\": 112.000, \"beats\": [0.270, 0.806, 1.000], \"steady\": true, "
              "\"suggestion\": {\"start\": 17.140, \"end\": 47.140}, \"loudness\": -15.200, "
              "\"duration\": 215.000}");
}

TEST(Analysis, WithoutABeatOrASoundTheObjectSaysSo) {
    Song song;
    song.channels = 1;
    song.frames = frameAt(2.5);
    song.tempo = 97;  // a tempo without beats is none
    // Silent steps are minus infinity, which JSON cannot write as a number, hence the null.
    song.shortTermLoudness.assign(25, -HUGE_VAL);
    EXPECT_EQ(analysisJson(song, {0, song.frames}),
              "{\"tempo\": 0.000, \"beats\": [], \"steady\": false, "
              "\"suggestion\": {\"start\": 0.000, \"end\": 2.500}, \"loudness\": null, "
              "\"duration\": 2.500}");
}

TEST(Analysis, TheLoudnessIsGatedAsAnIntegratedLoudnessIs) {
    // Ungated, the second case would come to about -23.01 and the third to -21.74. In the last,
    // energies 0.01 and 0.005 average to 0.0075, about -21.25; averaging the decibels would give
    // -21.51.
    const struct {
        std::vector<double> blocks;
        double loudness;
    } cases[] = {
        {{-20, -20, -20}, -20},
        {{-20, -HUGE_VAL, -80, -20}, -20},           // silence and the absolute gate
        {{-20, -20, -40}, -20},                      // 20 LU below: under the relative gate
        {{-20, -23.0103}, 10 * std::log10(0.0075)},  // the mean of the energies
    };
    for (const auto& c : cases) {
        Song song;
        song.shortTermLoudness = c.blocks;
        EXPECT_NEAR(integratedLoudness(song), c.loudness, 1e-3) << c.blocks.size();
    }
}

TEST(Analysis, AFileIsReadAndAFileThatIsNoSongIsRefused) {
    testsupport::TemporaryFolder folder;
    const auto tone = folder.path() / "tone.wav";
    ASSERT_TRUE(testsupport::makeTone(tone, 4));
    const Result<std::string> read = analyseFile(tone);
    ASSERT_TRUE(read) << read.message();
    EXPECT_NE(read.value().find("\"duration\": 4.000}"), std::string::npos) << read.value();
    EXPECT_NE(read.value().find("\"steady\": false"), std::string::npos) << read.value();
    const auto text = folder.path() / "text.mp3";
    testsupport::writeBytes(text, "not a song at all");
    const Result<std::string> refused = analyseFile(text);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.message().empty());
}

}  // namespace
}  // namespace maker
