// An FTP address as libcurl reads it: whether it names a file, which libcurl
// fetches with RETR, or a folder, whose listing it would fetch instead.
#pragma once

#include <string>

namespace engine {

// True when the address, parsed as libcurl parses it (curl_url: the query
// and fragment apart, dot segments resolved), has no ";type=d" (a listing)
// and a path that, decoded, does not end at a folder: not empty and not
// ending with a slash, an encoded one ("%2F") included.
[[nodiscard]] bool ftpAddressNamesAFile(const std::string& address);

}  // namespace engine
