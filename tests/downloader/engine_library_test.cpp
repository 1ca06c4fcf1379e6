// Loading the engine library: the one beside the program first, and a fatal
// message when the library or a function is missing.
#include "downloader/engine_library.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A missing library or function stops the program with a message that names both.
void callInitWith(const char* library) {
    downloader::EngineLibrary engine(library);
    engine.onMissing = [](const platform::Text& message) {
        std::fprintf(stderr, "message: %s\n", platform::gbkToUtf8(message).c_str());
    };
    (void)engine.initDownloadEngine();
    std::exit(0);  // not reached when the function is missing
}

TEST(EngineLibraryDeathTest, AMissingLibraryStopsTheProgram) {
    EXPECT_EXIT(callInitWith("libNoSuchEngine.so"), ::testing::ExitedWithCode(1),
                "message: .*libNoSuchEngine\\.so.*XLInitDownloadEngine");
}

TEST(EngineLibraryDeathTest, AMissingFunctionStopsTheProgram) {
    // A library that opens but is no engine: the C library, by its full path.
    Dl_info c{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &c), 0);
    EXPECT_EXIT(callInitWith(c.dli_fname), ::testing::ExitedWithCode(1),
                "message: 下载引擎 .*libc\\.so\\.6 中没有函数 XLInitDownloadEngine");
}

TEST(EngineLibraryDeathTest, ALibraryIsNotSearchedForByName) {
    // The C library is on every search path; by name alone it is not taken.
    EXPECT_EXIT(callInitWith("libc.so.6"), ::testing::ExitedWithCode(1),
                "message: 无法加载下载引擎 libc\\.so\\.6，找不到函数 XLInitDownloadEngine");
}

TEST(EngineLibrary, TheLibraryBesideTheProgramComesFirst) {
    // Beside this test lies the fake engine, which notes the calls it gets.
    // Another test of this run may have loaded it already and left calls.
    const std::filesystem::path beside = platform::programDir() / "libXLDownload.so";
    if (void* loaded = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD))
        reinterpret_cast<void (*)(int32_t, int32_t)>(::dlsym(loaded, "fakeEngineReset"))(1, 0);
    downloader::EngineLibrary engine;
    EXPECT_EQ(engine.initDownloadEngine(), 1);
    void* fake = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr) << "the fake engine was not the one loaded";
    const auto calls = reinterpret_cast<const char* (*)()>(::dlsym(fake, "fakeEngineCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_STREQ(calls(), "init;");
}

TEST(EngineLibrary, TheLogSinkIsHandedToAnEngineThatTakesOneAndAnOlderOneIsLeftAlone) {
    std::vector<std::string> lines;
    const auto sink = [](const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(line);
    };
    downloader::EngineLibrary engine;
    engine.setLogSink(sink, &lines);
    EXPECT_EQ(lines, std::vector<std::string>{"task 7: a line of the fake engine"});

    downloader::EngineLibrary older("libXLDownloadFiveOnly.so");
    bool missing = false;
    older.onMissing = [&](const platform::Text&) { missing = true; };
    older.setLogSink(sink, &lines);
    EXPECT_FALSE(missing) << "the sink is optional";
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
