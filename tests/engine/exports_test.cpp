// The library's C entry points, loaded as the downloader loads them.
#include "engine/xldownload.h"
#include "engine_test_support.h"
#include "loopback_server.h"
#include "raw_ftp_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::contentOf;

namespace {

// The library's own entry points, loaded as the downloader loads them.
class Exports : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // where the tasks write
    // The fixture opens the library and does not close it again. Each test gets a new fixture, but
    // a second dlopen in one process hands back the library already loaded, with its globals as
    // they were. That is why tests that call init end with uninit: others begin by expecting
    // xlNotInitialised.
    void* library = nullptr;
    // The pointer types are taken from the header's declarations. decltype does not evaluate its
    // operand, so naming the functions here needs no link against the library, and a changed
    // signature in the header reaches these pointers by itself.
    decltype(&XLInitDownloadEngine) init = nullptr;
    decltype(&XLURLDownloadToFile) download = nullptr;
    decltype(&XLQueryTaskInfo) queryInfo = nullptr;
    decltype(&XLStopTask) stopTask = nullptr;
    decltype(&XLUninitDownloadEngine) uninit = nullptr;
    decltype(&XLQueryTaskFilePath) filePath = nullptr;
    decltype(&XLSetLogSink) setLogSink = nullptr;

    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency
        // fails here with dlerror's text and not at some later call. A fatal failure in SetUp
        // keeps the test body from running with null pointers.
        library = ::dlopen(XLDOWNLOAD_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << ::dlerror();
        init = reinterpret_cast<decltype(init)>(::dlsym(library, "XLInitDownloadEngine"));
        download = reinterpret_cast<decltype(download)>(::dlsym(library, "XLURLDownloadToFile"));
        queryInfo = reinterpret_cast<decltype(queryInfo)>(::dlsym(library, "XLQueryTaskInfo"));
        stopTask = reinterpret_cast<decltype(stopTask)>(::dlsym(library, "XLStopTask"));
        uninit = reinterpret_cast<decltype(uninit)>(::dlsym(library, "XLUninitDownloadEngine"));
        filePath = reinterpret_cast<decltype(filePath)>(::dlsym(library, "XLQueryTaskFilePath"));
        setLogSink = reinterpret_cast<decltype(setLogSink)>(::dlsym(library, "XLSetLogSink"));
        // dlsym gives null for a name it cannot find, so this one check covers all the lookups
        // above. The names are plain strings, and a renamed entry point shows up only here, at run
        // time.
        ASSERT_TRUE(init && download && queryInfo && stopTask && uninit && filePath && setLogSink);
    }

    // Polls a task to its end; its last status.
    int32_t waitForTask(int32_t id) {
        int32_t status = 0;
        uint64_t total = 0, received = 0;
        // At most 2000 rounds of 5 ms, so a stuck task is given up after a little over 10 s. The
        // status then returned is neither complete nor failed, and the caller's comparison reports
        // it.
        for (int i = 0; i < 2000 && status != xlTaskComplete && status != xlTaskFailed; ++i) {
            // EXPECT and not ASSERT, because gtest's fatal checks return without a value and
            // cannot be used in a function that returns one.
            EXPECT_EQ(queryInfo(id, &status, &total, &received), xlSuccess);
            std::this_thread::sleep_for(5ms);
        }
        return status;
    }
};

// Compares the whole list of defined dynamic symbols, so a helper that leaks out of the library
// fails the test just as a missing entry point does. A new entry point has to be added to the
// expected list.
TEST_F(Exports, OnlyTheEntryPointsAreExported) {
    FILE* symbols = ::popen("nm -D --defined-only " XLDOWNLOAD_LIBRARY, "r");
    ASSERT_NE(symbols, nullptr);
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, symbols)) {
        std::string text(line);
        // A line such as "00001a2b T XLStopTask" is stripped of its line end, and what follows the
        // last space is the name. With nothing but line ends, find_last_not_of gives npos, and
        // npos + 1 wraps to 0, which clears the string.
        text.erase(text.find_last_not_of("\r\n") + 1);
        names.push_back(text.substr(text.rfind(' ') + 1));
    }
    // The status is that of the shell's command, so an nm that failed or was not found stops the
    // test here, before an empty list is compared.
    ASSERT_EQ(::pclose(symbols), 0);
    std::sort(names.begin(), names.end());
    // The expected names must stand in byte order to match the sort: XLURLDownloadToFile comes
    // before XLUninitDownloadEngine because 'R' sorts before 'n'.
    EXPECT_EQ(names, (std::vector<std::string>{"XLInitDownloadEngine", "XLQueryTaskFilePath",
                                               "XLQueryTaskInfo", "XLSetLogSink", "XLStopTask",
                                               "XLURLDownloadToFile", "XLUninitDownloadEngine"}));
}

// Two tasks ask for one name but receive different bytes, so the second is stored under a numbered
// name. The stored path is then read back with buffers of several sizes, and asked of tasks that
// have none.
TEST_F(Exports, TheStoredPathOfACompletedTask) {
    testsupport::LoopbackServer server([](httplib::Server& s) {
        s.Get("/t", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("tone", "audio/wav");
        });
        s.Get("/u", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("another tone", "audio/wav");
        });
    });
    const fs::path folder = temporary.path() / "down";  // made by the task
    // Joining an empty name leaves the folder with a closing slash, so the UTF-16 file name can be
    // appended directly.
    const std::u16string asked = (folder / "").u16string() + u"铃声.wav";
    const std::u16string second = (folder / "").u16string() + u"铃声 (2).wav";
    // Each byte becomes one UTF-16 unit, which is right for ASCII text only. It serves for the
    // server's addresses, not for the file names above.
    const auto wide = [](const std::string& text) {
        return std::u16string(text.begin(), text.end());
    };
    char16_t path[512] = {};
    int32_t needed = 0, first = 0, other = 0, failing = 0;
    EXPECT_EQ(filePath(1, path, 512, &needed), xlNotInitialised);
    ASSERT_NE(init(), 0);
    ASSERT_EQ(download(asked.c_str(), wide(server.url("/t")).c_str(), nullptr, &first), xlSuccess);
    // The first task must have completed before the second is started: the second can only be
    // given another name once this one is taken.
    ASSERT_EQ(waitForTask(first), xlTaskComplete);
    ASSERT_EQ(download(asked.c_str(), wide(server.url("/u")).c_str(), nullptr, &other), xlSuccess);
    ASSERT_EQ(waitForTask(other), xlTaskComplete);

    ASSERT_EQ(filePath(first, path, 512, &needed), xlSuccess);
    EXPECT_EQ(std::u16string(path), asked);
    // The size is counted in UTF-16 units and includes the closing null, hence the 1 added to the
    // length.
    EXPECT_EQ(needed, static_cast<int32_t>(asked.size() + 1));
    ASSERT_EQ(filePath(other, path, 512, nullptr), xlSuccess);
    EXPECT_EQ(std::u16string(path), second) << "that name held other bytes";
    EXPECT_EQ(contentOf(folder / "铃声 (2).wav"), "another tone");

    // Too small by one, then just large enough.
    const auto units = static_cast<int32_t>(second.size() + 1);
    needed = 0;
    // A buffer of units - 1 could hold the characters but not the closing null, and is refused.
    // The size needed is still reported, so a caller can allocate and ask again.
    EXPECT_EQ(filePath(other, path, units - 1, &needed), xlOutOfMemory);
    EXPECT_EQ(needed, units);
    EXPECT_EQ(filePath(other, path, 0, nullptr), xlOutOfMemory);
    // Filled with u'x' and not with zeros, so that the null which ends the string compared below
    // is one that the call wrote.
    std::vector<char16_t> exact(static_cast<size_t>(units), u'x');
    ASSERT_EQ(filePath(other, exact.data(), units, nullptr), xlSuccess);
    EXPECT_EQ(std::u16string(exact.data()), second);

    EXPECT_EQ(filePath(other, nullptr, 0, &needed), xlInvalidArgument);
    EXPECT_EQ(filePath(424242, path, 512, &needed), xlNoSuchTask);
    ASSERT_EQ(download(asked.c_str(), wide(server.url("/missing")).c_str(), nullptr, &failing),
              xlSuccess);
    // The task may still be running or may already have failed at this moment. Both give the same
    // result, so the check does not depend on timing.
    EXPECT_EQ(filePath(failing, path, 512, &needed), xlInvalidArgument) << "not completed";
    EXPECT_EQ(waitForTask(failing), xlTaskFailed);
    EXPECT_EQ(filePath(failing, path, 512, &needed), xlInvalidArgument) << "failed";
    uninit();
}

TEST_F(Exports, TheLogSinkIsToldWhyATaskFailed) {
    testsupport::LoopbackServer server([](httplib::Server& s) {
        s.Get("/gone", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    });
    std::vector<std::string> lines;  // the sink runs on the engine's thread, the test waits
    // Static, so that the lambda below can use it without a capture: only a lambda that captures
    // nothing converts to the plain function pointer the C interface takes. The vector travels
    // through the context pointer instead.
    static std::mutex mutex;
    auto sink = [](const char* line, void* context) {
        std::lock_guard lock(mutex);
        static_cast<std::vector<std::string>*>(context)->emplace_back(line);
    };
    // Set before init, so the sink is in place before the engine starts any task.
    setLogSink(sink, &lines);
    ASSERT_NE(init(), 0);
    const std::string address = server.url("/gone");
    int32_t id = 0;
    ASSERT_EQ(download((temporary.path() / "xl-sink-gone").u16string().c_str(),
                       std::u16string(address.begin(), address.end()).c_str(), nullptr, &id),
              xlSuccess);
    EXPECT_EQ(waitForTask(id), xlTaskFailed);
    uninit();
    // Cleared only after uninit has ended the engine. The library stays loaded for later tests,
    // and it must not keep a pointer to this test's local vector.
    setLogSink(nullptr, nullptr);
    std::lock_guard lock(mutex);
    // The whole line has to match, id included: for id 1 it reads "task 1: failed: status 404".
    // Other lines may stand before or after it.
    const std::string failed = "task " + std::to_string(id) + ": failed: status 404";
    EXPECT_NE(std::find(lines.begin(), lines.end(), failed), lines.end());
}

// An FTP server that says the file is not there (550) and never answers
// QUIT keeps nobody: the engine ends within its shutdown time.
TEST_F(Exports, TheEngineEndsInTimeAfterAnFtpServerThatNeverAnswersQuit) {
    testsupport::RawFtpServer server(
        [](const std::string& verb, const std::string&) -> std::string {
            if (verb == "USER") return "331 any password";
            if (verb == "PASS") return "230 in";
            if (verb == "PWD") return "257 \"/\"";
            if (verb == "TYPE") return "200 binary";
            if (verb == "QUIT") return "";
            if (verb == "MDTM" || verb == "SIZE" || verb == "RETR" || verb == "CWD" ||
                verb == "EPSV" || verb == "PASV")
                return "550 no such file";
            return "502 not here";
        });
    ASSERT_NE(init(), 0);
    const std::string address = server.url("/missing.wav");
    int32_t id = 0;
    ASSERT_EQ(download((temporary.path() / "xl-ftp-quit.wav").u16string().c_str(),
                       std::u16string(address.begin(), address.end()).c_str(), nullptr, &id),
              xlSuccess);
    const auto saw = [&](const char* verb) {
        // Kept in a local so that begin and end belong to the same vector while the server may be
        // noting further commands.
        const std::vector<std::string> verbs = server.verbs();
        return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
    };
    // The file is asked for, and refused.
    for (int i = 0; i < 1000 && !saw("PASV"); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(saw("PASV"));
    // The clock starts only after PASV was seen, so connecting and logging in are not counted, and
    // the engine is ended while it has an FTP session behind it.
    const auto started = std::chrono::steady_clock::now();
    uninit();
    const auto took = std::chrono::steady_clock::now() - started;
    // This bound guards a wait for the server's answer to QUIT (its answer
    // time is 10 s), not a speed: the engine's shutdown time is 1 s.
    EXPECT_LT(took, 5s) << "the end waited for the server";
}

TEST_F(Exports, ResultCodesOfTheInterface) {
    int32_t id = 0, status = 0;
    uint64_t total = 0, received = 0;
    EXPECT_EQ(download(u"/tmp/a", u"http://127.0.0.1/", nullptr, &id), xlNotInitialised);
    EXPECT_EQ(queryInfo(1, &status, &total, &received), xlNotInitialised);
    ASSERT_NE(init(), 0);
    EXPECT_EQ(download(u"/tmp/a", u"", nullptr, &id), xlEmptyString);
    EXPECT_EQ(download(u"", u"http://127.0.0.1/", nullptr, &id), xlEmptyString);
    EXPECT_EQ(download(nullptr, u"http://127.0.0.1/", nullptr, &id), xlNullPointer);
    EXPECT_EQ(download(u"/tmp/a", u"http://127.0.0.1/", nullptr, nullptr), xlNullPointer);
    EXPECT_EQ(download(u"/tmp/a", u"mailto:x@y", nullptr, &id), xlUnsupportedProtocol);
    EXPECT_EQ(queryInfo(12345, &status, &total, &received), xlNoSuchTask);
    // No task was created in this test, yet the answer is xlNullPointer and not xlNoSuchTask: the
    // null status pointer is reported ahead of the unknown id.
    EXPECT_EQ(queryInfo(1, nullptr, &total, &received), xlNullPointer);
    stopTask(12345);
    uninit();
    EXPECT_EQ(queryInfo(1, &status, &total, &received), xlNotInitialised);
}

// Numbering must go on across uninit and init. If it began again, the id kept from the first
// engine would name the second engine's task. Only the ids matter, so it makes no difference
// whether the addresses answer.
TEST_F(Exports, TaskIdsStayUniqueAcrossAnEngineRestart) {
    ASSERT_NE(init(), 0);
    int32_t first = 0, second = 0;
    ASSERT_EQ(download((temporary.path() / "xl-ids-a").u16string().c_str(), u"http://127.0.0.1:1/a",
                       nullptr, &first),
              xlSuccess);
    uninit();
    ASSERT_NE(init(), 0);
    ASSERT_EQ(download((temporary.path() / "xl-ids-b").u16string().c_str(), u"http://127.0.0.1:1/b",
                       nullptr, &second),
              xlSuccess);
    EXPECT_NE(first, second);
    int32_t status = 0;
    uint64_t total = 0, received = 0;
    EXPECT_EQ(queryInfo(first, &status, &total, &received), xlNoSuchTask)
        << "an old id queries nothing";
    uninit();
}

TEST_F(Exports, AUtf16PathBecomesAUtf8FileName) {
    testsupport::LoopbackServer server([](httplib::Server& s) {
        s.Get("/t", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("tone", "audio/wav");
        });
    });
    const fs::path folder = temporary.path() / "down";  // made by the task
    const std::u16string path = (folder / "").u16string() + u"铃声.wav";
    const std::string address = server.url("/t");
    const std::u16string wideAddress(address.begin(), address.end());
    ASSERT_NE(init(), 0);
    int32_t id = 0;
    ASSERT_EQ(download(path.c_str(), wideAddress.c_str(), nullptr, &id), xlSuccess);
    int32_t status = 0;
    uint64_t total = 0, received = 0;
    for (int i = 0; i < 1000 && status != xlTaskComplete && status != xlTaskFailed; ++i) {
        ASSERT_EQ(queryInfo(id, &status, &total, &received), xlSuccess);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(status, xlTaskComplete);
    // "tone" is four bytes long.
    EXPECT_EQ(total, 4u);
    // The name went in as UTF-16, where 铃 is one unit, and is looked up on disk by its UTF-8
    // bytes, E9 93 83 for that character. A conversion unit by unit would leave no file of this
    // name.
    EXPECT_EQ(contentOf(folder / "铃声.wav"), "tone");
    uninit();
}

}  // namespace
