// The texts of the downloader's window: sizes, and the engine's messages.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace downloader {

// x rounded to two decimal places, halves away from zero, written as "%.13g"
// writes it: 2.5 is "2.5", 512 is "512", 0 is "0".
[[nodiscard]] platform::Text decimalText(double x);

// The received amount and the total: "512 KB/2.5M" up to a megabyte,
// "1.3 M /2.5M" beyond it.
[[nodiscard]] platform::Text receivedText(uint64_t receivedSize, uint64_t totalSize);

// The file size in megabytes: "2.5M".
[[nodiscard]] platform::Text fileSizeText(uint64_t totalSize);

// The completion box's second line: the stored file's name and its folder,
// 「铃声 (2).mp3」已保存到 /home/u/铃声下载目录. In UTF-16 for the display,
// so that a name that GBK cannot spell still shows as it is.
[[nodiscard]] std::u16string storedFileLine(const std::filesystem::path& file);

// The message of an engine result code.
[[nodiscard]] platform::Text engineErrorText(int32_t code);

}  // namespace downloader
