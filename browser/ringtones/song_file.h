// A song of the user's own that the maker is to open: the places a drop or
// a start names (a text/uri-list, in the file system's own bytes), and
// whether the file there is one the maker can take, said before any window
// opens for it. No widgets.
#pragma once

#include "maker/audio_probe.h"
#include "platform/text.h"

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

enum class SongRefusal {
    none,    // a song (or a video with sound) the maker takes
    remote,  // an address that is no file of this machine
    folder,
    missing,      // not there (any more)
    unreadable,   // no right to read it, or it cannot be read
    nameNotUtf8,  // a name the maker could not give its ringtone
    notAudio,     // a text, a picture, anything that is no song
    noSound,      // a video without sound
};

// Whether the maker can take the file at `path`; `probe` reads its headers
// (the maker's probe).
using Probe = std::function<maker::AudioProbe(const std::filesystem::path&)>;
[[nodiscard]] SongRefusal checkSongFile(const std::filesystem::path& path, const Probe& probe);
[[nodiscard]] SongRefusal checkPlace(const NamedPlace& place, const Probe& probe);

// The reason, as a clause: "这个文件里没有声音".
[[nodiscard]] platform::Text refusalText(SongRefusal refusal);

}  // namespace ringtones
