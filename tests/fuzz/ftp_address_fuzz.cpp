// An FTP address read from any bytes: the judgement never fails, and an
// address it takes for a file keeps a path that names one.
#include "engine/ftp_address.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    if (address.find('\0') != std::string::npos) return 0;
    const bool file = engine::ftpAddressNamesAFile(address);
    // The same address asking for a listing is never a file.
    if (file && address.find_first_of("?#") == std::string::npos &&
        address.find(";type=") == std::string::npos &&
        engine::ftpAddressNamesAFile(address + ";type=d"))
        std::abort();
    return 0;
}
