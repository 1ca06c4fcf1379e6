// A song of the user's own that the maker is to open: the places a drop or
// a start names (a text/uri-list, in the file system's own bytes), and
// whether the file there is one the maker can take, said before any window
// opens for it. No widgets.
#pragma once

#include "base/error.h"
#include "maker/audio_probe.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ringtones {

// One line of a uri-list: a local file's path (its bytes as the address
// spells them), or an address that names no local file.
struct NamedPlace {
    std::optional<std::filesystem::path> path;
    std::string address;  // the line as it came
};

// The places of a text/uri-list (RFC 2483): comments and empty lines left
// out, file:// addresses of this machine read to their bytes.
[[nodiscard]] std::vector<NamedPlace> readUriList(std::string_view list);

// The file:// address of a path, each byte that is not plain ASCII
// percent-encoded: the path's own bytes come back from readUriList.
[[nodiscard]] std::string fileAddress(const std::filesystem::path& path);

// Why the maker cannot take a file.
enum class SongRefusal {
    remote,  // an address that is no file of this machine
    folder,
    missing,      // not there (any more)
    unreadable,   // no right to read it, or it cannot be read
    nameNotUtf8,  // a name the maker could not give its ringtone
    notAudio,     // a text, a picture, anything that is no song
    noSound,      // a video without sound
};

// Done when the file is a song (or a video with sound) the maker takes;
// else why not, the message a clause: "这个文件里没有声音".
using SongCheck = base::Status<SongRefusal>;

// Whether the maker can take the file at `path`; `probe` reads its headers
// (the maker's probe).
using Probe = std::function<maker::AudioProbe(const std::filesystem::path&)>;
[[nodiscard]] SongCheck checkSongFile(const std::filesystem::path& path, const Probe& probe);
[[nodiscard]] SongCheck checkPlace(const NamedPlace& place, const Probe& probe);

}  // namespace ringtones
