/*
 * Carries one download from the command line to its end, talking to the engine on one side and to
 * an abstract view on the other. The creation handler checks the arguments, starts the engine and
 * the task, and sets the poll timer going only if the task was accepted. From then on each tick
 * asks the engine about taskId and shows the answer, until completion or failure stops the timer.
 * Completion ends the program, while failure leaves the window open with its last status.
 */
#include "downloader/download_session.h"

#include "downloader/progress_text.h"
#include "engine/xldownload.h"
#include "platform/codepage.h"
#include "platform/download_request.h"
#include "platform/files.h"
#include "platform/places.h"

#include <algorithm>
#include <cmath>

namespace downloader {

using namespace platform::literals;
using platform::Text;

// Converts in two passes, the first to count the units and the second to fill them. The length -1
// makes the count include the terminating NUL, so "ab" gives 3 units and 6 bytes.
platform::Bytes toWideText(const Text& text) {
    const char* source = text.empty() ? nullptr : text.c_str();
    const int n = platform::multiByteToWideChar(platform::kCodePageGbk, 0, source, -1, nullptr, 0);
    std::u16string units(static_cast<size_t>(n), u'\0');
    if (n > 0)
        (void)platform::multiByteToWideChar(platform::kCodePageGbk, 0, source, -1, units.data(), n);
    return platform::Bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

std::filesystem::path completionSoundFile() {
    return platform::programDir() / "data" / "down_voice.wav";
}

int32_t DownloadSession::startDownloadTask(const std::filesystem::path& filePath,
                                           const Text& sourceAddress, const Text& referrer,
                                           int32_t& newTaskId) {
    // The path is read as UTF-8 while the address and the referrer are GBK, so the conversions
    // must not be swapped.
    const std::u16string path = platform::toUtf16(filePath.string(), platform::kCodePageUtf8);
    const platform::Bytes address = toWideText(sourceAddress);
    const platform::Bytes from = toWideText(referrer);
    // An empty text reaches the engine as a null pointer. The pointers lead into the local buffers
    // above and are valid only until this method returns.
    auto wide = [](const platform::Bytes& bytes) {
        return bytes.empty() ? nullptr : reinterpret_cast<const char16_t*>(bytes.data());
    };
    return engine_.urlDownloadToFile(path.empty() ? nullptr : path.c_str(), wide(address),
                                     wide(from), &newTaskId);
}

std::filesystem::path DownloadSession::storedFilePath() {
    // Room for any path the file system takes; an engine that needs more is
    // given what it asks for, once, up to a bound.
    constexpr int32_t kRoom = 4096;
    constexpr int32_t kMostRoom = 1 << 16;
    std::u16string units(kRoom, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t needed = 0;
        const int32_t result = engine_.queryTaskFilePath(
            taskId, units.data(), static_cast<int32_t>(units.size()), &needed);
        // If the engine asks for 5000 units, the buffer grows from 4096 to 5000 and the second
        // attempt uses it. A request for 70000 is over the bound of 65536, so the loop ends and
        // the path asked for is returned.
        if (result == xlOutOfMemory && needed > static_cast<int32_t>(units.size()) &&
            needed <= kMostRoom) {
            units.assign(static_cast<size_t>(needed), u'\0');
            continue;
        }
        if (result != 0) break;
        // Without a NUL in the buffer the end of the path is unknown, and the method falls back to
        // targetPath, as it does for a path that is relative or has no file name.
        const size_t end = units.find(u'\0');
        if (end == std::u16string::npos) break;
        const std::filesystem::path stored =
            platform::fromUtf16(std::u16string_view(units.data(), end), platform::kCodePageUtf8);
        if (stored.is_absolute() && stored.has_filename()) return stored;
        break;
    }
    return targetPath;
}

void DownloadSession::onDownloaderWindowCreated(const std::vector<Text>& arguments) {
    view_.showInPlace();
    commandArgs = arguments;
    const auto request = platform::downloadRequestFrom(commandArgs);
    if (!request) {
        view_.showMessage("初始化失败..."_gbk, "信息："_gbk);
        // endProgram() is a virtual call that may come back, so the return after it is what keeps
        // the engine from being started without a request.
        view_.endProgram(0);
        return;
    }
    view_.colourProgressBar();
    // Here a non-zero result means success, the reverse of the other engine calls, where 0 does. A
    // failure is only shown; the start goes on, and the task's own result then decides.
    view_.setStatus(engine_.initDownloadEngine() != 0 ? "初始化下载引擎成功..."_gbk
                                                      : "初始化下载引擎失败..."_gbk);
    view_.wait(startWaitMs);
    view_.setStatus("正在识别任务ID..."_gbk);
    view_.wait(startWaitMs);

    // The name is appended as it stands: downloadDir, a slash and exactly that
    // name, which must therefore be a bare name; any other writes nothing.
    targetPath =
        platform::downloadDir().native() + "/" + platform::systemName(request->fileName).native();
    // A name that is not bare never reaches the engine. It gets an error code of the same kind, so
    // both refusals are shown through engineErrorText() and neither starts the timer.
    const int32_t result = platform::isBareFileName(request->fileName)
                               ? startDownloadTask(targetPath, request->address, Text(), taskId)
                               : static_cast<int32_t>(xlInvalidFileName);
    if (result == 0) {
        view_.setStatus("开始下载...."_gbk);
        view_.setPollPeriod(500);
    } else {
        view_.setStatus(engineErrorText(result));
    }
}

void DownloadSession::onPollTimer() {
    int32_t taskStatus = 0;
    uint64_t totalSize = 0;
    uint64_t receivedSize = 0;
    const int32_t result = engine_.queryTaskInfo(taskId, &taskStatus, &totalSize, &receivedSize);
    // A failed query does not stop the timer, so the next tick asks again.
    if (result != 0) {
        view_.setStatus(engineErrorText(result));
    } else {
        switch (taskStatus) {
            case xlTaskConnected:
                view_.setStatus("已经建立连接..."_gbk);
                break;
            case xlTaskDownloading:
                view_.setStatus("正在下载..."_gbk);
                break;
            case xlTaskPaused:
                view_.setStatus("暂停..."_gbk);
                break;
            case xlTaskComplete: {
                // The window shows the whole file while the box is open.
                view_.setStatus("下载完毕..."_gbk);
                // The total can lag behind what has arrived: with a total of 0 and 5000 received,
                // both fields show 5000.
                const uint64_t size = std::max(totalSize, receivedSize);
                view_.setSizes(receivedText(size, size), fileSizeText(size));
                view_.setProgress(100);
                view_.playSound(completionSoundFile());
                // The timer stops before the completion box opens, because a tick during the box
                // would enter this case again and open another.
                view_.setPollPeriod(0);
                // Asked before stopTask(), while the id still stands for a running task.
                const std::filesystem::path file = storedFilePath();
                engine_.stopTask(taskId);
                if (view_.showCompletion("下载完毕..."_gbk, storedFileLine(file), "信息："_gbk))
                    view_.showInFolder(file);
                view_.endProgram(0);
                // Returning here keeps the lines after the switch from overwriting the full size
                // and the 100 set above.
                return;
            }
            case xlTaskFailed:
                view_.setStatus("下载失败..."_gbk);
                view_.setPollPeriod(0);
                engine_.stopTask(taskId);
                break;
            default:
                break;
        }
    }
    view_.setSizes(receivedText(receivedSize, totalSize), fileSizeText(totalSize));
    // A total of 0 means no percentage can be formed, so the bar keeps its position. The fraction
    // is cut off, not rounded: 999 of 1000 bytes is 99.9 and shows as 99.
    if (totalSize != 0)
        view_.setProgress(static_cast<int>(std::trunc(static_cast<double>(receivedSize) * 100.0 /
                                                      static_cast<double>(totalSize))));
}

void DownloadSession::onCloseButtonClicked() {
    // The engine is shut down first, since nothing after endProgram() can be counted on to run.
    engine_.uninitDownloadEngine();
    view_.endProgram(0);
}

// Only shuts the engine down; ending the program is left to the caller.
void DownloadSession::onDownloaderCloseRequest() { engine_.uninitDownloadEngine(); }

}  // namespace downloader
