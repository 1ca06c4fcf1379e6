// The texts of the downloader's window: sizes and the engine's messages.
#include "downloader/progress_text.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::literals;

// Compares the texts of the downloader's window with tables of inputs and exact expected strings.
// The decimal cases come first because the sizes show the same rounding to two places with
// trailing zeros dropped; the stored-file line and the engine's error messages follow.
TEST(DecimalText, RoundsHalvesAwayAndWritesThirteenDigits) {
    // 1.005 is stored as slightly less than 1.005, and times 100 it gives just under 100.5, so
    // plain rounding would yield 1; the expected text is 1.01.
    struct Case {
        double x;
        const char* text;
    } const cases[] = {{0, "0"},
                       {2.5, "2.5"},
                       {512, "512"},
                       {2.345, "2.35"},
                       {2.344, "2.34"},
                       {1.005, "1.01"},
                       {-1.005, "-1.01"},
                       {1000, "1000"},
                       {1.3000009536743164, "1.3"},
                       {0.004, "0"},
                       {123456789.125, "123456789.13"}};
    for (const auto& c : cases) EXPECT_EQ(downloader::decimalText(c.x).bytes(), c.text) << c.x;
}

TEST(ProgressTexts, TheSizesAsTheWindowShowsThem) {
    // Exactly 1048576 bytes still reads 1024 KB, and one byte more switches to M. 1363149 /
    // 1048576 is about 1.3000002, shown as 1.3.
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
        EXPECT_EQ(downloader::receivedText(c.received, c.total).bytes(), c.progress) << c.received;
        EXPECT_EQ(downloader::fileSizeText(c.total).bytes(), c.size) << c.total;
    }
}

TEST(StoredFileLine, TheNameAndItsFolder) {
    // The paths need not exist; the line is made from the path's text.
    struct Case {
        const char* path;
        const char16_t* line;
    } const cases[] = {
        {"/home/u/铃声下载目录/晨曦花开DJ版 (2).mp3",
         u"「晨曦花开DJ版 (2).mp3」已保存到 /home/u/铃声下载目录"},
        // A name GBK cannot spell shows as it is.
        {"/d/한국어.mp3", u"「한국어.mp3」已保存到 /d"},
        // Bytes that are not UTF-8 show as U+FFFD; the rest still reads.
        {"/d/a\xFF"
         "b.mp3",
         u"「a\uFFFDb.mp3」已保存到 /d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloader::storedFileLine(c.path), std::u16string(c.line)) << c.path;
}

TEST(EngineErrorText, TheTableAndTheRest) {
    EXPECT_EQ(downloader::engineErrorText(0), "成功！"_gbk);
    EXPECT_EQ(downloader::engineErrorText(0x10000002), "不支持的协议，目前只支持HTTP和FTP！"_gbk);
    EXPECT_EQ(downloader::engineErrorText(0x1000000E),
              "已经创建的任务数达到最大任务数，无法继续创建任务！"_gbk);
    // One past the highest code tested with its own message; unlisted and negative codes share the
    // general text.
    EXPECT_EQ(downloader::engineErrorText(0x1000000F), "未知错误！"_gbk);
    EXPECT_EQ(downloader::engineErrorText(-1), "未知错误！"_gbk);
}

}  // namespace
