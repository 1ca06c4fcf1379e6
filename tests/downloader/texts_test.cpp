// The downloader's command-line splitting and its texts. Narrow literals are GBK.
#include "downloader/command_line.h"
#include "downloader/engine_library.h"
#include "platform/files.h"
#include "downloader/progress_text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Args = std::vector<platform::Text>;

// The first word of a line is the program's own path and is dropped, quoted or not. Runs of
// separators make no empty arguments, so two spaces after the path still give a and b; only a pair
// of quotes makes an empty one.
TEST(SplitCommandLine, TheRulesOfTheCommandLine) {
    struct Case {
        const char* what;
        // In the control-byte row the literal is broken off before the c, because a hex escape
        // takes every hex digit that follows and would swallow it.
        platform::Text line;
        // For the pair 0x81 0x22 the second byte has the value of a quote but belongs to the
        // character, so the argument runs on to the next quote and keeps both bytes.
        Args expected;
    } const cases[] = {
        {"quoted path, two quoted arguments", "\"/opt/q/Download\" \"abc.mp3\" \"http://h/x/abc.mp3\"",
         {"abc.mp3", "http://h/x/abc.mp3"}},
        {"unquoted path", "/opt/Download a.mp3 http://h/a.mp3", {"a.mp3", "http://h/a.mp3"}},
        {"no arguments", "\"/opt/Download\"", {}},
        {"a quoted name with spaces is one argument", "\"/d\" \"my song.mp3\" http://h/a", {"my song.mp3", "http://h/a"}},
        {"an unquoted name with a space is two", "\"/d\" my song.mp3 http://h/a", {"my", "song.mp3", "http://h/a"}},
        {"an unquoted path with a space leaks into the arguments", "/opt/my dir/Download a b",
         {"dir/Download", "a", "b"}},
        {"two quotes make an empty argument", "\"/d\" \"\" \"\"", {"", ""}},
        {"tabs and control bytes separate", "\"/d\" a\tb\x01" "c", {"a", "b", "c"}},
        {"a quote ends an unquoted argument", "\"/d\" ab\"cd\"", {"ab", "cd"}},
        {"an unclosed quote runs to the end", "\"/d\" \"a b", {"a b"}},
        {"a GBK second byte of 0x5C or 0x7C stays", "\"/d\" \"嘰瑋.mp3\" x", {"嘰瑋.mp3", "x"}},
        {"a GBK byte pair is never split at a quote", "\"/d\" \"\x81\x22\" x", {"\x81\x22", "x"}},
        {"two spaces after the quoted path", "\"/d\"  a b", {"a", "b"}},
        {"empty line", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(downloader::splitCommandLine(c.line), c.expected) << c.what;
}

TEST(DecimalText, RoundsHalvesAwayAndWritesThirteenDigits) {
    struct Case {
        double x;
        const char* text;
    } const cases[] = {{0, "0"},       {2.5, "2.5"},         {512, "512"},   {2.345, "2.35"},
                       {2.344, "2.34"}, {1.005, "1.01"},      {-1.005, "-1.01"}, {1000, "1000"},
                       {1.3000009536743164, "1.3"}, {0.004, "0"}, {123456789.125, "123456789.13"}};
    for (const auto& c : cases) EXPECT_EQ(downloader::decimalText(c.x), c.text) << c.x;
}

// The received part is in KB up to and including 1048576 bytes (1024 KB) and in M from the next
// byte on, with a space before and after the M. The total is in M at any size here, without a
// space: 2621440 / 1048576 = 2.5.
TEST(ProgressTexts, TheSizesAsTheWindowShowsThem) {
    struct Case {
        uint64_t received, total;
        const char* progress;
        const char* size;
    } const cases[] = {
        {0, 0, "0 KB/0M", "0M"},
        {524288, 2621440, "512 KB/2.5M", "2.5M"},
        {1048576, 2621440, "1024 KB/2.5M", "2.5M"},
        {1048577, 2621440, "1 M /2.5M", "2.5M"},
        {1363149, 2621440, "1.3 M /2.5M", "2.5M"},
        {0, 1048576000, "0 KB/1000M", "1000M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloader::receivedText(c.received, c.total), c.progress) << c.received;
        EXPECT_EQ(downloader::fileSizeText(c.total), c.size) << c.total;
    }
}

// One code past 0x1000000E and a negative code get the same text, so a caller can show the result
// for a code that has no text of its own.
TEST(EngineErrorText, TheTableAndTheRest) {
    EXPECT_EQ(downloader::engineErrorText(0), "成功！");
    EXPECT_EQ(downloader::engineErrorText(0x10000002), "不支持的协议，目前只支持HTTP和FTP！");
    EXPECT_EQ(downloader::engineErrorText(0x1000000E), "已经创建的任务数达到最大任务数，无法继续创建任务！");
    EXPECT_EQ(downloader::engineErrorText(0x1000000F), "未知错误！");
    EXPECT_EQ(downloader::engineErrorText(-1), "未知错误！");
}

// A missing library or function stops the program with a message that names both.
void callInitWith(const char* library) {
    // The handler is set after construction and before the first call. The expected message names
    // the function as well as the library, so the failure is reported by the call and not by the
    // constructor.
    downloader::EngineLibrary engine(library);
    // The message goes to stderr because that is the output a death test matches its pattern
    // against.
    engine.onMissing = [](const platform::Text& message) { std::fprintf(stderr, "message: %s\n", message.c_str()); };
    (void)engine.initDownloadEngine();
    // Status 0 differs from the 1 that both death tests expect, so a call that returned would fail
    // them.
    std::exit(0);  // not reached when the function is missing
}

TEST(EngineLibraryDeathTest, AMissingLibraryStopsTheProgram) {
    // The statement runs in a child process, so its exit does not end the test run.
    EXPECT_EXIT(callInitWith("libNoSuchEngine.so"), ::testing::ExitedWithCode(1),
                "message: .*libNoSuchEngine\\.so.*XLInitDownloadEngine");
}

TEST(EngineLibraryDeathTest, AMissingFunctionStopsTheProgram) {
    // The C library does load but has no such function, so this case gets past the loading and
    // fails at the lookup of the name.
    EXPECT_EXIT(callInitWith("libc.so.6"), ::testing::ExitedWithCode(1),
                "message: .*libc\\.so\\.6.*XLInitDownloadEngine");
}

TEST(EngineLibrary, TheLibraryBesideTheProgramComesFirst) {
    // Beside this test lies the fake engine, which notes the calls it gets.
    downloader::EngineLibrary engine;
    EXPECT_EQ(engine.initDownloadEngine(), 1);
    // RTLD_NOLOAD gives a handle only if this very file is already loaded, so a null here means
    // that the engine took its library from elsewhere.
    void* fake = ::dlopen((platform::programDir() + "/libXLDownload.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr) << "the fake engine was not the one loaded";
    const auto calls = reinterpret_cast<const char* (*)()>(::dlsym(fake, "fakeEngineCalls"));
    ASSERT_NE(calls, nullptr);
    // The handle shares its state with the engine's library, so exactly one noted call shows that
    // loading made no other.
    EXPECT_STREQ(calls(), "init;");
}

}  // namespace
