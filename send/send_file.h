// The one file a serving sends: opened once, without following a link, and
// read from that descriptor only, so that a rename or a link planted at its
// path afterwards changes nothing of what goes out. And what is said of it
// on the wire: its type, its name for a download, its address, its tag.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sending {

class SendFile {
public:
    SendFile(SendFile&& other) noexcept;
    SendFile& operator=(SendFile&& other) noexcept;
    SendFile(const SendFile&) = delete;
    SendFile& operator=(const SendFile&) = delete;
    ~SendFile();

    int descriptor() const { return fd_; }
    uint64_t size() const { return size_; }
    // The file's own name, in its own bytes (UTF-8 on this system).
    const std::string& name() const { return name_; }
    // A strong tag from the size and the time of the last change.
    const std::string& etag() const { return etag_; }
    // Whether the file's size or modification time moved since it was
    // opened (the tag's own two): a file rewritten in place, whose bytes are
    // no longer those of its tag. A rename or a new link changes neither.
    [[nodiscard]] bool changed() const;
    // The same open file on a descriptor of its own, for another serving.
    [[nodiscard]] std::optional<SendFile> duplicate() const;

private:
    friend base::Result<SendFile> openSendFile(const std::filesystem::path& path);
    SendFile(int fd, uint64_t size, std::string name, std::string etag, int64_t changeSeconds,
             int64_t changeNanoseconds)
        : fd_(fd),
          size_(size),
          name_(std::move(name)),
          etag_(std::move(etag)),
          changeSeconds_(changeSeconds),
          changeNanoseconds_(changeNanoseconds) {}

    int fd_ = -1;
    uint64_t size_ = 0;
    std::string name_;
    std::string etag_;
    int64_t changeSeconds_ = 0;  // st_mtim at the open
    int64_t changeNanoseconds_ = 0;
};

// Opens a regular file for reading, refusing a link at the last component;
// or says why not, for the user.
[[nodiscard]] base::Result<SendFile> openSendFile(const std::filesystem::path& path);

// audio/mp4 for .m4r and .m4a, audio/ogg, audio/mpeg, audio/wav; anything
// else is application/octet-stream. The extension's case does not matter.
[[nodiscard]] std::string contentTypeOf(std::string_view name);

// attachment; filename="ASCII"; filename*=UTF-8''PERCENT-ENCODED.
[[nodiscard]] std::string contentDisposition(std::string_view name);

// & < > " ' as entities.
[[nodiscard]] std::string htmlEscaped(std::string_view text);

}  // namespace sending
