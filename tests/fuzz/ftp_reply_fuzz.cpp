// An FTP server's reply lines read from any bytes: the code found is always
// one of three digits, and a reply that ends after them is the one taken.
#include "engine/judge.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string lines(reinterpret_cast<const char*>(data), size);
    const std::optional<int> code = engine::ftpReplyCode(lines);
    if (code && (*code < 100 || *code > 999)) std::abort();
    if (engine::ftpReplyCode(lines + "\n226 Done\r\n") != 226) std::abort();
    return 0;
}
