// A download session with a fake view and the fake engine, loaded through the
// same path as the real one (libXLDownload.so beside the program).
#include "downloader/download_session.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/places.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using platform::Text;
using namespace platform::literals;
using Calls = std::vector<std::string>;

struct FakeEngine {
    void* library = ::dlopen((platform::programDir() / "libXLDownload.so").c_str(), RTLD_NOW);
    void reset(int32_t init = 1, int32_t create = 0) {
        reinterpret_cast<void (*)(int32_t, int32_t)>(::dlsym(library, "fakeEngineReset"))(init,
                                                                                          create);
    }
    void step(int32_t result, int32_t status, uint64_t total, uint64_t received) {
        reinterpret_cast<void (*)(int32_t, int32_t, uint64_t, uint64_t)>(
            ::dlsym(library, "fakeEngineAddStep"))(result, status, total, received);
    }
    std::string calls() {
        return reinterpret_cast<const char* (*)()>(::dlsym(library, "fakeEngineCalls"))();
    }
};

// Notes every call of the session, texts in UTF-8.
struct FakeView final : downloader::DownloadView {
    Calls calls;
    std::string status, received, fileSize;
    int progress = 0;
    int period = 0;

    static std::string utf8(const Text& text) { return platform::gbkToUtf8(text); }
    void moveToTopLeft() override { calls.push_back("top-left"); }
    void colourProgressBar() override { calls.push_back("green bar"); }
    void setStatus(const Text& text) override {
        status = utf8(text);
        calls.push_back("status " + status);
    }
    void setSizes(const Text& r, const Text& s) override {
        received = utf8(r);
        fileSize = utf8(s);
    }
    void setProgress(int percent) override { progress = percent; }
    void setPollPeriod(int milliseconds) override {
        period = milliseconds;
        calls.push_back("poll " + std::to_string(milliseconds));
    }
    void wait(int milliseconds) override {
        calls.push_back("wait " + std::to_string(milliseconds));
    }
    void playSound(const std::filesystem::path& file) override {
        calls.push_back("sound " + file.filename().string());
    }
    void showMessage(const Text& text, const Text& caption) override {
        calls.push_back("message " + utf8(caption) + utf8(text));
    }
    void endProgram(int code) override { calls.push_back("end " + std::to_string(code)); }
};

class DownloadSession : public ::testing::Test {
protected:
    FakeEngine fake;
    FakeView view;
    downloader::EngineLibrary engine;
    downloader::DownloadSession session{engine, view};

    void SetUp() override {
        ASSERT_NE(fake.library, nullptr) << ::dlerror();
        fake.reset();
    }
    // A started session whose task is running; the view's calls start afresh.
    void startTask() {
        session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
        ASSERT_EQ(view.status, "开始下载....");
        ASSERT_EQ(view.period, 500);
        view.calls.clear();
    }
};

TEST_F(DownloadSession, AWrongArgumentCountIsRefused) {
    for (const size_t count : {0u, 1u, 3u}) {
        view.calls.clear();
        session.onDownloaderWindowCreated(std::vector<Text>(count, "x"));
        EXPECT_EQ(view.calls, (Calls{"top-left", "message 信息：初始化失败...", "end 0"})) << count;
        EXPECT_EQ(fake.calls(), "") << "the engine is never started";
    }
}

TEST_F(DownloadSession, TheStartHandsTheTaskToTheEngineAfterTwoWaits) {
    session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
    EXPECT_EQ(view.calls,
              (Calls{"top-left", "green bar", "status 初始化下载引擎成功...", "wait 1000",
                     "status 正在识别任务ID...", "wait 1000", "status 开始下载....", "poll 500"}));
    const std::string target = (platform::downloadDir() / "abc.mp3").string();
    EXPECT_EQ(fake.calls(), "init;create:" + target + "|http://h/x/abc.mp3|(null);");
    EXPECT_EQ(session.taskId, 7);
}

TEST_F(DownloadSession, AFailedEngineStartStillTriesTheTask) {
    fake.reset(0, 0x10000001);
    session.onDownloaderWindowCreated({"a.mp3", "http://h/a.mp3"});
    EXPECT_EQ(view.calls[2], "status 初始化下载引擎失败...");
    EXPECT_EQ(view.status, "尚未进行初始化！");
    EXPECT_EQ(view.period, 0);
}

TEST_F(DownloadSession, ARefusedTaskShowsTheEngineMessageAndNeverPolls) {
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {{0x10000002, "不支持的协议，目前只支持HTTP和FTP！"},
                 {0x10000006, "字符串是空串！"},
                 {0x12345678, "未知错误！"}};
    for (const auto& c : cases) {
        fake.reset(1, c.code);
        view.calls.clear();
        session.onDownloaderWindowCreated({"a.mp3", "gopher://h/a"});
        EXPECT_EQ(view.status, c.message);
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "poll 500"), 0) << c.message;
    }
}

TEST_F(DownloadSession, ANameThatIsNotBareIsRefusedAndNothingIsWritten) {
    for (const char* name :
         {"../../escaped.bin", "sub/a.wav", "/etc/a.wav", ".", "..", "a\x01b", "a\x1F.wav"}) {
        fake.reset();
        view.calls.clear();
        session.onDownloaderWindowCreated({Text::fromGbkBytes(name), "http://h/a.wav"});
        EXPECT_EQ(view.status, "文件名不合法！") << name;
        EXPECT_EQ(fake.calls(), "init;") << name << ": the engine is never asked to write";
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "poll 500"), 0) << name;
    }
    // A name of dots and spaces inside it is bare.
    fake.reset();
    session.onDownloaderWindowCreated({"..a. b..wav", "http://h/a.wav"});
    EXPECT_EQ(view.status, "开始下载....");
}

TEST_F(DownloadSession, APollShowsStatusSizesAndProgress) {
    const struct {
        const char* what;
        int32_t result, status;
        uint64_t total, received;
        const char* statusLine;
        const char* progress;
        const char* size;
        int bar;
    } cases[] = {
        {"size not yet known", 0, 0, 0, 0, "已经建立连接...", "0 KB/0M", "0M", 0},
        {"half a megabyte", 0, 2, 2621440, 524288, "正在下载...", "512 KB/2.5M", "2.5M", 20},
        {"exactly a megabyte", 0, 2, 2621440, 1048576, "正在下载...", "1024 KB/2.5M", "2.5M", 40},
        {"a byte more", 0, 2, 2621440, 1048577, "正在下载...", "1 M /2.5M", "2.5M", 40},
        {"1.3 megabytes", 0, 2, 2621440, 1363149, "正在下载...", "1.3 M /2.5M", "2.5M", 52},
        {"a thousand megabytes", 0, 2, 1048576000, 0, "正在下载...", "0 KB/1000M", "1000M", 0},
        {"paused", 0, 10, 100, 50, "暂停...", "0.05 KB/0M", "0M", 50},
        {"a status outside the table", 0, 1, 100, 25, "开始下载....", "0.02 KB/0M", "0M", 25},
        {"a failing query", 0x1000000B, 2, 100, 25, "任务不存在！", "0 KB/0M", "0M", 0},
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.step(c.result, c.status, c.total, c.received);
        view = FakeView();
        startTask();
        session.onPollTimer();
        EXPECT_EQ(view.status, c.statusLine) << c.what;
        EXPECT_EQ(view.received, c.progress) << c.what;
        EXPECT_EQ(view.fileSize, c.size) << c.what;
        EXPECT_EQ(view.progress, c.bar) << c.what;
        EXPECT_EQ(view.period, 500) << c.what << ": polling goes on";
    }
}

TEST_F(DownloadSession, PausedThenDownloadingAgain) {
    fake.step(0, 10, 0, 0);
    fake.step(0, 2, 0, 0);
    startTask();
    session.onPollTimer();
    EXPECT_EQ(view.status, "暂停...");
    session.onPollTimer();
    EXPECT_EQ(view.status, "正在下载...");
}

TEST_F(DownloadSession, AFailureStopsPollingAndKeepsTheWindow) {
    fake.step(0, 2, 1000, 500);
    fake.step(0, 12, 1000, 600);
    startTask();
    session.onPollTimer();
    EXPECT_EQ(view.progress, 50);
    session.onPollTimer();
    EXPECT_EQ(view.status, "下载失败...");
    EXPECT_EQ(view.period, 0);
    EXPECT_EQ(view.progress, 60);
    EXPECT_TRUE(fake.calls().ends_with("query:7;stop:7;"));
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "end 0"), 0);
}

TEST_F(DownloadSession, CompletionTellsTheUserAndEndsWithCodeZero) {
    fake.step(0, 11, 1000, 1000);
    startTask();
    session.onPollTimer();
    EXPECT_EQ(view.calls, (Calls{"status 下载完毕...", "sound down_voice.wav", "poll 0",
                                 "message 信息：下载完毕...", "end 0"}));
    EXPECT_TRUE(fake.calls().ends_with("query:7;stop:7;"));
    EXPECT_EQ(view.received, "") << "the sizes are not written";
}

TEST_F(DownloadSession, TheCloseButtonShutsTheEngineDownAndEnds) {
    startTask();
    session.onCloseButtonClicked();
    EXPECT_TRUE(fake.calls().ends_with("uninit;"));
    EXPECT_EQ(view.calls, Calls{"end 0"});
}

TEST_F(DownloadSession, ACloseRequestShutsTheEngineDown) {
    startTask();
    session.onDownloaderCloseRequest();
    EXPECT_TRUE(fake.calls().ends_with("uninit;"));
    EXPECT_TRUE(view.calls.empty()) << "the window's closing ends the program";
}

TEST(ToWideText, KeepsTheTerminator) {
    EXPECT_EQ(downloader::toWideText("铃"_gbk), platform::ByteSet("\xC3\x94\0\0", 4));
    EXPECT_EQ(downloader::toWideText(""), platform::ByteSet());
}

}  // namespace
