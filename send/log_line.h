// The serving's lines in download.log. They name the client's address, what
// was asked for by its route's name, and why a request was refused; never
// the path itself, so never the token. The log escapes control bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sending {

// "send ADDRESS WHAT STATUS BYTES": BYTES is what reached the client.
[[nodiscard]] std::string answerLine(std::string_view address, std::string_view what,
                                     unsigned status, uint64_t bytes);

// "send ADDRESS delivered SIZE": the phone has every byte of the file
// through the download address, in one answer or in several.
[[nodiscard]] std::string deliveryLine(std::string_view address, uint64_t size);

// "send ADDRESS refused: REASON"
[[nodiscard]] std::string refusalLine(std::string_view address, std::string_view reason);

// "send server: MESSAGE", a message of libmicrohttpd's own, its line end dropped.
[[nodiscard]] std::string libraryLine(std::string_view message);

}  // namespace sending
