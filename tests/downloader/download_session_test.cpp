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

// The fake engine by its file name beside the program: libXLDownload.so has
// all seven functions, libXLDownloadFiveOnly.so lacks XLQueryTaskFilePath
// and XLSetLogSink.
struct FakeEngine {
    explicit FakeEngine(const char* fileName = "libXLDownload.so")
        : library(::dlopen((platform::programDir() / fileName).c_str(), RTLD_NOW)) {}
    void* library;
    template <class Function>
    Function* function(const char* name) {
        return reinterpret_cast<Function*>(::dlsym(library, name));
    }
    void reset(int32_t init = 1, int32_t create = 0) {
        function<void(int32_t, int32_t)>("fakeEngineReset")(init, create);
    }
    void step(int32_t result, int32_t status, uint64_t total, uint64_t received) {
        function<void(int32_t, int32_t, uint64_t, uint64_t)>("fakeEngineAddStep")(result, status,
                                                                                  total, received);
    }
    // The path the engine reports as stored (empty: the one asked for), and how.
    enum Answer { honest = 0, alwaysTooSmall = 1, unterminated = 2 };
    void storedPath(const std::string& utf8, Answer answer = honest) {
        const std::u16string units = platform::toUtf16(utf8, platform::kCodePageUtf8);
        function<void(const char16_t*, int)>("fakeEngineSetStoredPath")(units.c_str(), answer);
    }
    std::string calls() { return function<const char*()>("fakeEngineCalls")(); }
};

// Notes every call of the session, texts in UTF-8.
struct FakeView final : downloader::DownloadView {
    Calls calls;
    std::string status, received, fileSize;
    int progress = 0;
    int period = 0;
    // What the window showed when the completion box opened, and the answer
    // the user gives it: true for 打开所在文件夹.
    std::string receivedAtBox, fileSizeAtBox;
    int progressAtBox = -1;
    bool showAsked = false;

    static std::string utf8(const Text& text) { return platform::gbkToUtf8(text); }
    void showInPlace() override { calls.push_back("place"); }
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
    bool showCompletion(const Text& text, const std::u16string& secondLine,
                        const Text& caption) override {
        receivedAtBox = received;
        fileSizeAtBox = fileSize;
        progressAtBox = progress;
        calls.push_back("completion " + utf8(caption) + utf8(text) + "|" +
                        platform::fromUtf16(secondLine, platform::kCodePageUtf8));
        return showAsked;
    }
    void showInFolder(const std::filesystem::path& file) override {
        calls.push_back("show " + file.string());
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
        EXPECT_EQ(view.calls, (Calls{"place", "message 信息：初始化失败...", "end 0"})) << count;
        EXPECT_EQ(fake.calls(), "") << "the engine is never started";
    }
}

TEST_F(DownloadSession, TheStartHandsTheTaskToTheEngineAfterTwoWaits) {
    session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
    EXPECT_EQ(view.calls,
              (Calls{"place", "green bar", "status 初始化下载引擎成功...", "wait 1000",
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
    const std::string line = "「abc.mp3」已保存到 " + platform::downloadDir().string();
    EXPECT_EQ(view.calls, (Calls{"status 下载完毕...", "sound down_voice.wav", "poll 0",
                                 "completion 信息：下载完毕...|" + line, "end 0"}));
    EXPECT_TRUE(fake.calls().ends_with("query:7;path:7;stop:7;"))
        << fake.calls() << ": the stored path is asked before the task is stopped";
}

TEST_F(DownloadSession, TheWindowShowsTheWholeFileBeforeTheBox) {
    const struct {
        const char* what;
        int32_t lastStatus;
        uint64_t lastTotal, lastReceived, total, received;
        const char* progress;
        const char* size;
    } cases[] = {
        // Fetched between two polls: the last one knew nothing yet.
        {"48 KB at once", 0, 0, 0, 49152, 49152, "48 KB/0.05M", "0.05M"},
        {"5 MB, last seen at 96 %", 2, 5242880, 5033165, 5242880, 5242880, "5 M /5M", "5M"},
        {"a size the server never told", 2, 0, 2000, 0, 4000, "3.91 KB/0M", "0M"},
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.step(0, c.lastStatus, c.lastTotal, c.lastReceived);
        fake.step(0, 11, c.total, c.received);
        view = FakeView();
        startTask();
        session.onPollTimer();
        session.onPollTimer();
        EXPECT_EQ(view.receivedAtBox, c.progress) << c.what;
        EXPECT_EQ(view.fileSizeAtBox, c.size) << c.what;
        EXPECT_EQ(view.progressAtBox, 100) << c.what;
    }
}

TEST_F(DownloadSession, TheBoxNamesTheFileTheEngineStored) {
    const std::string folder = platform::downloadDir().string();
    const std::string asked = folder + "/abc.mp3";
    const std::string renamed = folder + "/abc (2).mp3";
    const std::string deep = folder + "/" + std::string(5000, 'd') + "/abc.mp3";
    const struct {
        const char* what;
        std::string reported;
        FakeEngine::Answer answer;
        std::string shown;
    } cases[] = {
        {"the name asked for", "", FakeEngine::honest, asked},
        {"a numbered name", renamed, FakeEngine::honest, renamed},
        {"a path longer than the first room", deep, FakeEngine::honest, deep},
        {"an engine that always wants more room", renamed, FakeEngine::alwaysTooSmall, asked},
        {"a path without its terminator", renamed, FakeEngine::unterminated, asked},
        {"a relative path", "abc (2).mp3", FakeEngine::honest, asked},
        {"a folder", "/", FakeEngine::honest, asked},
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.storedPath(c.reported, c.answer);
        fake.step(0, 11, 10, 10);
        view = FakeView();
        view.showAsked = true;
        startTask();
        session.onPollTimer();
        const std::filesystem::path shown(c.shown);
        ASSERT_EQ(view.calls.size(), 6u) << c.what;
        EXPECT_EQ(view.calls[3], "completion 信息：下载完毕...|「" + shown.filename().string() +
                                     "」已保存到 " + shown.parent_path().string())
            << c.what;
        EXPECT_EQ(view.calls[4], "show " + c.shown) << c.what;
    }
}

TEST_F(DownloadSession, OnlyTheButtonShowsTheFile) {
    fake.step(0, 11, 10, 10);
    startTask();
    session.onPollTimer();
    EXPECT_EQ(std::count_if(view.calls.begin(), view.calls.end(),
                            [](const std::string& call) { return call.starts_with("show "); }),
              0);
    EXPECT_EQ(view.calls.back(), "end 0");
}

TEST(DownloadSessionWithAnOlderEngine, TheBoxNamesThePathAskedFor) {
    FakeEngine fake("libXLDownloadFiveOnly.so");
    ASSERT_NE(fake.library, nullptr) << ::dlerror();
    ASSERT_EQ(::dlsym(fake.library, "XLQueryTaskFilePath"), nullptr);
    fake.reset();
    fake.step(0, 11, 10, 10);
    FakeView view;
    view.showAsked = true;
    downloader::EngineLibrary engine("libXLDownloadFiveOnly.so");
    bool missing = false;
    engine.onMissing = [&](const Text&) { missing = true; };
    downloader::DownloadSession session{engine, view};
    session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
    session.onPollTimer();
    EXPECT_FALSE(missing) << "the sixth function is optional";
    const std::filesystem::path asked = platform::downloadDir() / "abc.mp3";
    EXPECT_EQ(view.calls.end()[-3],
              "completion 信息：下载完毕...|「abc.mp3」已保存到 " + asked.parent_path().string());
    EXPECT_EQ(view.calls.end()[-2], "show " + asked.string());
    EXPECT_EQ(view.calls.back(), "end 0");
    EXPECT_TRUE(fake.calls().ends_with("query:7;stop:7;")) << fake.calls();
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
    EXPECT_EQ(downloader::toWideText("铃"_gbk), platform::Bytes("\xC3\x94\0\0", 4));
    EXPECT_EQ(downloader::toWideText(""), platform::Bytes());
}

}  // namespace
