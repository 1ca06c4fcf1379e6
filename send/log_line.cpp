/*
 * Builds the log's lines as plain strings without a line end, each opening with a fixed prefix
 * that tells client events from the library's messages.
 */
#include "send/log_line.h"

namespace sending {

std::string answerLine(std::string_view address, std::string_view what, unsigned status,
                       uint64_t bytes) {
    std::string line = "send ";
    line += address;
    line += ' ';
    line += what;
    line += ' ' + std::to_string(status) + ' ' + std::to_string(bytes);
    return line;
}

std::string deliveryLine(std::string_view address, uint64_t size) {
    std::string line = "send ";
    line += address;
    line += " delivered " + std::to_string(size);
    return line;
}

std::string refusalLine(std::string_view address, std::string_view reason) {
    std::string line = "send ";
    line += address;
    line += " refused: ";
    line += reason;
    return line;
}

std::string libraryLine(std::string_view message) {
    // Strips every trailing CR and LF, in either order: "closed\r\n" becomes "send server:
    // closed", and a message of line ends alone leaves just the prefix.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.remove_suffix(1);
    std::string line = "send server: ";
    line += message;
    return line;
}

}  // namespace sending
