// The maker's module as Quorvel loads it: from the folder it lies in, its
// calls working on a real file; and the sentence Quorvel shows when the
// module is not there or is no library.
#include "browser/shared/modules.h"

#include "audio_fixtures.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

TEST(MakerModule, LoadsFromTheProgramsFolderAndItsCallsWork) {
    // The tests' folder holds a copy of the module, as Quorvel's does.
    const auto& module = shell::makerModule();
    ASSERT_TRUE(module.ok()) << module.message();
    ASSERT_NE(*module, nullptr);
    EXPECT_TRUE(module.message().empty());
    EXPECT_EQ(&shell::makerModule(), &module);  // loaded once

    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(testsupport::makeTone(folder.path() / "tone.wav", 2));
    const maker::AudioProbe probe = (*module)->probeAudioFile(folder.path() / "tone.wav");
    EXPECT_EQ(probe.kind, maker::AudioKind::audio);
    EXPECT_NEAR(double(probe.durationMs), 2000, 30);

    auto song = (*module)->decodeSong(folder.path() / "tone.wav", {}, {}, {});
    ASSERT_TRUE(song.ok()) << song.message();
    EXPECT_NEAR(double(song->frames), 2.0 * maker::kSampleRate, 0.01 * maker::kSampleRate);
    EXPECT_EQ((*module)->waveformColumns(song->waveform, 0, song->frames, 10).size(), 10u);
    EXPECT_STREQ((*module)->extensionOf(maker::Format::m4r), ".m4r");
}

TEST(MakerModule, AMissingOrBrokenModuleIsASentenceAndNoCalls) {
    testsupport::TemporaryFolder folder;
    const auto missing = shell::loadMakerModule(folder.path());
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), base::utf8(u8"无法加载铃声模块 libquorvel-maker.so。"));

    testsupport::writeBytes(folder.path() / maker::kModuleFileName, "not a library");
    const auto broken = shell::loadMakerModule(folder.path());
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(broken.message(), base::utf8(u8"无法加载铃声模块 libquorvel-maker.so。"));

    // A library that is not the module: the C library, which has no such entry.
    Dl_info c{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &c), 0);
    fs::copy_file(c.dli_fname, folder.path() / maker::kModuleFileName,
                  fs::copy_options::overwrite_existing);
    const auto other = shell::loadMakerModule(folder.path());
    EXPECT_FALSE(other.ok());
    EXPECT_EQ(other.message(), base::utf8(u8"铃声模块 libquorvel-maker.so 与本程序的版本不符。"));
}

}  // namespace
