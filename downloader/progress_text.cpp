/*
 * Turns byte counts, a stored file's path and engine result codes into display texts. Both size
 * texts get their numbers from decimalText, so they round alike. storedFileLine alone answers in
 * UTF-16.
 */
#include "downloader/progress_text.h"

#include "engine/xldownload.h"
#include "platform/codepage.h"

#include <cmath>
#include <cstdio>

namespace downloader {

using namespace platform::literals;

namespace {
constexpr double kMegabyte = 1048576.0;
constexpr double kKilobyte = 1024.0;
}  // namespace

platform::Text decimalText(double x) {
    // Rounds the magnitude in hundredths and restores the sign at the end, so 0.125 gives 0.13 and
    // -0.125 gives -0.13. The small addend lifts products that land just under a half: 1.005 * 100
    // is slightly below 100.5 in a double, yet still becomes 1.01.
    const double scaled = std::fabs(x) * 100 + 0.000000000001;
    const double whole = std::floor(scaled);
    const double rounded = (scaled - whole >= 0.5 ? whole + 1 : whole) / 100;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.13g", x < 0 ? -rounded : rounded);
    return platform::Text::fromGbkBytes(buffer);
}

platform::Text receivedText(uint64_t receivedSize, uint64_t totalSize) {
    const double received = static_cast<double>(receivedSize);
    const double total = static_cast<double>(totalSize);
    // Exactly 1048576 bytes still reads "1024 KB/"; one byte more exceeds the threshold by about
    // 0.00000095 and reads "1 M /". The total is in megabytes either way.
    if (received / kMegabyte - 1 > 0.0000001)
        return decimalText(received / kMegabyte) + " M /" + decimalText(total / kMegabyte) + "M";
    return decimalText(received / kKilobyte) + " KB/" + decimalText(total / kMegabyte) + "M";
}

platform::Text fileSizeText(uint64_t totalSize) {
    return decimalText(static_cast<double>(totalSize) / kMegabyte) + "M";
}

std::u16string storedFileLine(const std::filesystem::path& file) {
    // Path bytes that are not UTF-8 show as U+FFFD, and the rest still reads.
    auto shown = [](const std::filesystem::path& path) {
        return platform::toUtf16(path.native(), platform::kCodePageUtf8);
    };
    // For a bare file name parent_path is empty, and the line ends after the fixed words.
    return platform::gbkToUtf16("「"_gbk) + shown(file.filename()) +
           platform::gbkToUtf16("」已保存到 "_gbk) + shown(file.parent_path());
}

platform::Text engineErrorText(int32_t code) {
    // The rows hold references and the table is local, so the function returns a Text by value
    // rather than a reference into it.
    const struct {
        int32_t code;
        const platform::Text& text;
    } table[] = {
        {xlSuccess, "成功！"_gbk},
        {xlFailed, "失败！"_gbk},
        {xlNotInitialised, "尚未进行初始化！"_gbk},
        {xlUnsupportedProtocol, "不支持的协议，目前只支持HTTP和FTP！"_gbk},
        {xlTrayIconSetupFailed, "初始化托盘图标失败！"_gbk},
        {xlTrayIconAddFailed, "添加托盘图标失败！"_gbk},
        {xlNullPointer, "指针为空！"_gbk},
        {xlEmptyString, "字符串是空串！"_gbk},
        {xlNoFileName, "传入的路径没有包含文件名！"_gbk},
        {xlCannotCreateDirectory, "创建目录失败！"_gbk},
        {xlOutOfMemory, "内存不足！"_gbk},
        {xlInvalidArgument, "参数不合法！"_gbk},
        {xlNoSuchTask, "任务不存在！"_gbk},
        {xlInvalidFileName, "文件名不合法！"_gbk},
        {xlNotImplemented, "没有实现！"_gbk},
        {xlTooManyTasks, "已经创建的任务数达到最大任务数，无法继续创建任务！"_gbk},
    };
    // A code without a row gets the general text below, so a new engine code needs a row here to
    // be told apart.
    for (const auto& row : table)
        if (row.code == code) return row.text;
    return "未知错误！"_gbk;
}

}  // namespace downloader
